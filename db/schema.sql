-- The church database: one per church, all alike.
-- Applied to an empty database by ovelio-admin create-church. Every change
-- here is a new schema version with its upgrade step (src/app/churchdb.cpp).

SET FOREIGN_KEY_CHECKS = 0;

-- Member registry

CREATE TABLE `membros` (
  `cod_mem` int NOT NULL AUTO_INCREMENT,
  `nomec` varchar(45) DEFAULT NULL,
  `end` varchar(60) DEFAULT NULL,
  `num_end` int DEFAULT NULL,
  `bairro` varchar(45) DEFAULT NULL,
  `cidade` varchar(45) DEFAULT NULL,
  `estado` varchar(2) DEFAULT NULL,
  `cep` varchar(10) DEFAULT NULL,
  `ref_end` varchar(45) DEFAULT NULL,
  `tel_res` varchar(14) DEFAULT NULL,
  `tel_cel` varchar(16) DEFAULT NULL,
  `tel_cel2` varchar(16) DEFAULT NULL,
  `sexo` varchar(1) DEFAULT NULL,
  `rg` varchar(45) DEFAULT NULL,
  `expeditor` varchar(45) DEFAULT NULL,
  `cpf` varchar(14) DEFAULT NULL,
  `cidade_nasc` varchar(45) DEFAULT NULL,
  `uf_nasc` varchar(2) DEFAULT NULL,
  `dt_nasc` date DEFAULT NULL,
  `est_civil` varchar(45) DEFAULT NULL,
  `grau_escolar` varchar(45) DEFAULT NULL,
  `profissao` varchar(45) DEFAULT NULL,
  `email` varchar(50) DEFAULT NULL,
  `sague` varchar(3) DEFAULT NULL,
  `religiao_ant` varchar(45) DEFAULT NULL,
  `empresa` varchar(45) DEFAULT NULL,
  `cargo` varchar(45) DEFAULT NULL,
  `tel_empresa` varchar(16) DEFAULT NULL,
  `foto` longblob DEFAULT NULL,
  `dt_chegada` date DEFAULT NULL,
  `uf_end` varchar(2) DEFAULT NULL,
  `situacao` varchar(45) DEFAULT NULL,
  `cat_cnh` varchar(2) DEFAULT NULL,
  `dt_saida` date DEFAULT NULL,
  `consente_foto` tinyint(1) NOT NULL DEFAULT 0,
  `consente_contato` tinyint(1) NOT NULL DEFAULT 0,
  `anonimizado` datetime DEFAULT NULL,
  PRIMARY KEY (`cod_mem`),
  KEY `idx_membros_nomec` (`nomec`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `dependentes` (
  `cod_dep` int NOT NULL AUTO_INCREMENT,
  `nomec` varchar(45) DEFAULT NULL,
  `dt_nas` date DEFAULT NULL,
  `seu_codigo` int DEFAULT NULL,
  `tel1` varchar(16) DEFAULT NULL,
  `tel2` varchar(16) DEFAULT NULL,
  `foto` longblob DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_dep`),
  KEY `fk_dependentes_membros` (`cod_mem`),
  CONSTRAINT `fk_dependentes_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `filiacao` (
  `cod_fil` int NOT NULL AUTO_INCREMENT,
  `nome_pai` varchar(45) DEFAULT NULL,
  `nome_mae` varchar(45) DEFAULT NULL,
  `dt_nasc_pai` date DEFAULT NULL,
  `dt_nasc_mae` date DEFAULT NULL,
  `sitacao` varchar(45) DEFAULT NULL,
  `dt_situacao_pai` date DEFAULT NULL,
  `sitacao_mae` varchar(20) DEFAULT NULL,
  `dt_sitaucao_mae` date DEFAULT NULL,
  `seu_codigo` int DEFAULT NULL,
  `tel_pai` varchar(16) DEFAULT NULL,
  `tel_pai2` varchar(16) DEFAULT NULL,
  `tel_mae` varchar(16) DEFAULT NULL,
  `tel_mae2` varchar(16) DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_fil`),
  KEY `fk_filiacao_membros` (`cod_mem`),
  CONSTRAINT `fk_filiacao_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `historico` (
  `cod_his` int NOT NULL AUTO_INCREMENT,
  `local` varchar(45) DEFAULT NULL,
  `situacao` varchar(45) DEFAULT NULL,
  `data` date DEFAULT NULL,
  `observacao` varchar(100) DEFAULT NULL,
  `cidade` varchar(25) DEFAULT NULL,
  `uf` varchar(2) DEFAULT NULL,
  `cod_mem` int DEFAULT NULL,
  `cod_dep` int DEFAULT NULL,
  PRIMARY KEY (`cod_his`),
  KEY `fk_historico_membros` (`cod_mem`),
  KEY `fk_historico_dependentes` (`cod_dep`),
  CONSTRAINT `fk_historico_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_historico_dependentes` FOREIGN KEY (`cod_dep`) REFERENCES `dependentes` (`cod_dep`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `foto` (
  `cod_foto` int NOT NULL AUTO_INCREMENT,
  `foto` longblob DEFAULT NULL,
  `cod_mem` int DEFAULT NULL,
  `cod_dep` int DEFAULT NULL,
  PRIMARY KEY (`cod_foto`),
  UNIQUE KEY `uq_foto_cod_mem` (`cod_mem`),
  UNIQUE KEY `uq_foto_cod_dep` (`cod_dep`),
  CONSTRAINT `fk_foto_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_foto_dependentes` FOREIGN KEY (`cod_dep`) REFERENCES `dependentes` (`cod_dep`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `conjuge` (
  `cod_conj` int NOT NULL AUTO_INCREMENT,
  `membro1` varchar(45) DEFAULT NULL,
  `membro2` varchar(45) DEFAULT NULL,
  `dt_casorio` date DEFAULT NULL,
  `bodas` varchar(55) DEFAULT NULL,
  PRIMARY KEY (`cod_conj`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `empresas` (
  `cod_emp` int NOT NULL AUTO_INCREMENT,
  `nome_empresa` varchar(45) DEFAULT NULL,
  `tel1` varchar(15) DEFAULT NULL,
  `tel2` varchar(16) DEFAULT NULL,
  `tel3` varchar(16) DEFAULT NULL,
  `email` varchar(45) DEFAULT NULL,
  `endereco` varchar(45) DEFAULT NULL,
  `bairro` varchar(45) DEFAULT NULL,
  `num_endereco` int DEFAULT NULL,
  `cep` varchar(9) DEFAULT NULL,
  `cidade` varchar(45) DEFAULT NULL,
  `uf` varchar(2) DEFAULT NULL,
  `cnpj` varchar(45) DEFAULT NULL,
  `insc_estadual` varchar(45) DEFAULT NULL,
  `insc_municipal` varchar(45) DEFAULT NULL,
  `cpf` varchar(45) DEFAULT NULL,
  `rg` varchar(45) DEFAULT NULL,
  PRIMARY KEY (`cod_emp`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Finance

-- Where the church's money is: the cash box, each bank account, a savings
-- account. The opening balance is what the account held on its opening date:
-- it is carried into that month, never counted as a receipt.
CREATE TABLE `conta` (
  `cod_conta` int NOT NULL AUTO_INCREMENT,
  `nome` varchar(40) NOT NULL,
  `tipo` varchar(20) NOT NULL DEFAULT 'CAIXA',
  `banco` varchar(40) DEFAULT NULL,
  `agencia` varchar(10) DEFAULT NULL,
  `numero` varchar(20) DEFAULT NULL,
  `chave_pix` varchar(77) DEFAULT NULL,
  `saldo_inicial` decimal(14,2) NOT NULL DEFAULT 0.00,
  `data_inicial` date NOT NULL,
  `ativa` tinyint NOT NULL DEFAULT 1,
  PRIMARY KEY (`cod_conta`),
  UNIQUE KEY `uq_conta_nome` (`nome`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT INTO `conta` (`cod_conta`, `nome`, `tipo`, `data_inicial`)
VALUES (1, 'Caixa', 'CAIXA', CURDATE() - INTERVAL (DAY(CURDATE()) - 1) DAY);

-- What the money is for. Receipts of the funds that `repassa` owe
-- headquarters its share; Geral (1) holds what no other fund does, its
-- opening balance included (the accounts' less the other funds').
CREATE TABLE `fundo` (
  `cod_fundo` int NOT NULL AUTO_INCREMENT,
  `nome` varchar(40) NOT NULL,
  `repassa` tinyint NOT NULL DEFAULT 0,
  `saldo_inicial` decimal(14,2) NOT NULL DEFAULT 0.00,
  `data_inicial` date NOT NULL,
  `ativo` tinyint NOT NULL DEFAULT 1,
  PRIMARY KEY (`cod_fundo`),
  UNIQUE KEY `uq_fundo_nome` (`nome`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT INTO `fundo` (`cod_fundo`, `nome`, `repassa`, `data_inicial`)
VALUES (1, 'Geral', 1, CURDATE() - INTERVAL (DAY(CURDATE()) - 1) DAY);

-- How money came in or went out, and the account it goes to unless said otherwise.
CREATE TABLE `forma_pagamento` (
  `cod_forma` int NOT NULL AUTO_INCREMENT,
  `nome` varchar(25) NOT NULL,
  `cod_conta` int DEFAULT NULL,
  PRIMARY KEY (`cod_forma`),
  UNIQUE KEY `uq_forma_pagamento_nome` (`nome`),
  CONSTRAINT `fk_forma_pagamento_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT INTO `forma_pagamento` (`cod_forma`, `nome`, `cod_conta`) VALUES
  (1, 'Dinheiro', 1), (2, 'Pix', NULL), (3, 'Cartão de débito', NULL), (4, 'Cartão de crédito', NULL),
  (5, 'Transferência/TED', NULL), (6, 'Cheque', NULL), (7, 'Boleto', NULL);

-- What expenses are spent on (the expense keeps the name too, for its printouts).
CREATE TABLE `categoria` (
  `cod_categoria` int NOT NULL AUTO_INCREMENT,
  `nome` varchar(45) NOT NULL,
  `ativa` tinyint NOT NULL DEFAULT 1,
  PRIMARY KEY (`cod_categoria`),
  UNIQUE KEY `uq_categoria_nome` (`nome`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT INTO `categoria` (`nome`) VALUES ('ÁGUA'), ('ALUGUEL'), ('CONFRATERNIZAÇÃO'), ('DIVERSOS'),
  ('DÍZIMOS DOS DÍZIMOS'), ('DOAÇÃO P/ MEMBRO'), ('DOAÇÃO P/ MISSIONÁRIOS'), ('DOAÇÃO P/ OUTRA IGREJA'),
  ('ENERGIA ELÉTRICA'), ('INSTRUMENTO MUSICAL'), ('LIMPEZA'), ('MANUTENÇÃO PREDIAL'), ('MÃO DE OBRA - AUTONOMO'),
  ('MAT. CONSTRUÇÃO'), ('MAT. ELÉTRICO'), ('MAT. HIDRÁULICO'), ('MAT. INFORMÁTICA'), ('MAT. PINTURA'),
  ('MAT. SECRETARIA'), ('MOBILIÁRIO'), ('PAGAMENTO DE PESSOAL'), ('RENDIMENTO POUPANÇA'), ('SANTA CEIA'),
  ('SERVIÇOS GERAIS'), ('TARIFA BANCO'), ('TELEFONIA/INTERNET'), ('VIDRAÇARIA');

CREATE TABLE `dizimo` (
  `cod_diz` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `descriminacao` varchar(45) DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  `cod_mem` int NOT NULL,
  `sit` varchar(1) DEFAULT NULL,
  `cod_conta` int DEFAULT NULL,
  `cod_forma` int NOT NULL DEFAULT 1,
  `cod_fundo` int NOT NULL DEFAULT 1,
  `estorno_de` int DEFAULT NULL,
  PRIMARY KEY (`cod_diz`),
  KEY `fk_dizimo_membros` (`cod_mem`),
  KEY `idx_dizimo_data` (`data`),
  KEY `idx_dizimo_sit_data` (`sit`, `data`),
  CONSTRAINT `fk_dizimo_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION,
  KEY `idx_dizimo_conta` (`cod_conta`),
  KEY `idx_dizimo_fundo` (`cod_fundo`),
  KEY `idx_dizimo_forma` (`cod_forma`),
  KEY `idx_dizimo_estorno_de` (`estorno_de`),
  CONSTRAINT `fk_dizimo_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_dizimo_forma` FOREIGN KEY (`cod_forma`) REFERENCES `forma_pagamento` (`cod_forma`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_dizimo_fundo` FOREIGN KEY (`cod_fundo`) REFERENCES `fundo` (`cod_fundo`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_dizimo_estorno` FOREIGN KEY (`estorno_de`) REFERENCES `dizimo` (`cod_diz`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ofertas` (
  `cod_oferta` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `descriminacao` varchar(45) DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  `culto` varchar(30) DEFAULT NULL,
  `sit` varchar(1) DEFAULT NULL,
  `cod_conta` int DEFAULT NULL,
  `cod_forma` int NOT NULL DEFAULT 1,
  `cod_fundo` int NOT NULL DEFAULT 1,
  `estorno_de` int DEFAULT NULL,
  PRIMARY KEY (`cod_oferta`),
  KEY `idx_ofertas_data` (`data`),
  KEY `idx_ofertas_sit_data` (`sit`, `data`),
  KEY `idx_ofertas_conta` (`cod_conta`),
  KEY `idx_ofertas_fundo` (`cod_fundo`),
  KEY `idx_ofertas_forma` (`cod_forma`),
  KEY `idx_ofertas_estorno_de` (`estorno_de`),
  CONSTRAINT `fk_ofertas_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_ofertas_forma` FOREIGN KEY (`cod_forma`) REFERENCES `forma_pagamento` (`cod_forma`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_ofertas_fundo` FOREIGN KEY (`cod_fundo`) REFERENCES `fundo` (`cod_fundo`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_ofertas_estorno` FOREIGN KEY (`estorno_de`) REFERENCES `ofertas` (`cod_oferta`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `despesa` (
  `cod_desp` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `empresa` varchar(45) DEFAULT NULL,
  `qtd` double DEFAULT NULL,
  `valorUn` double DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  `descriminacao` varchar(45) DEFAULT NULL,
  `nf` int DEFAULT NULL,
  `finalidade` varchar(45) DEFAULT NULL,
  `departamento` varchar(45) DEFAULT NULL,
  `dataLancamento` date DEFAULT NULL,
  `parcelado` int DEFAULT NULL,
  `nfScan` longblob DEFAULT NULL,
  `sit` varchar(1) DEFAULT NULL,
  `cod_conta` int DEFAULT NULL,
  `cod_forma` int NOT NULL DEFAULT 1,
  `cod_fundo` int NOT NULL DEFAULT 1,
  `estorno_de` int DEFAULT NULL,
  `cod_categoria` int DEFAULT NULL,
  PRIMARY KEY (`cod_desp`),
  KEY `idx_despesa_data` (`data`),
  KEY `idx_despesa_sit_data` (`sit`, `data`),
  KEY `idx_despesa_categoria` (`cod_categoria`),
  CONSTRAINT `fk_despesa_categoria` FOREIGN KEY (`cod_categoria`) REFERENCES `categoria` (`cod_categoria`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  KEY `idx_despesa_conta` (`cod_conta`),
  KEY `idx_despesa_fundo` (`cod_fundo`),
  KEY `idx_despesa_forma` (`cod_forma`),
  KEY `idx_despesa_estorno_de` (`estorno_de`),
  CONSTRAINT `fk_despesa_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_despesa_forma` FOREIGN KEY (`cod_forma`) REFERENCES `forma_pagamento` (`cod_forma`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_despesa_fundo` FOREIGN KEY (`cod_fundo`) REFERENCES `fundo` (`cod_fundo`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_despesa_estorno` FOREIGN KEY (`estorno_de`) REFERENCES `despesa` (`cod_desp`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Money is kept as double throughout: a float column would lose cents on
-- amounts of a few hundred thousand.
CREATE TABLE `balancetesmensais` (
  `codBalMen` int NOT NULL AUTO_INCREMENT,
  `mes` int DEFAULT NULL,
  `ano` int DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  `dtRef` date DEFAULT NULL,
  `MEAN` double DEFAULT NULL,
  `MEAR` double DEFAULT NULL,
  `saldoAnterior` decimal(16,2) DEFAULT NULL,
  PRIMARY KEY (`codBalMen`),
  UNIQUE KEY `uq_balancetesmensais_ano_mes` (`ano`, `mes`),
  KEY `idx_balancetesmensais_dtRef` (`dtRef`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Money moved between the church's own accounts (the Sunday's cash deposited
-- in the bank): in the books of both, neither receipt nor expense; a month's
-- like any entry of it, closed and reopened with it.
CREATE TABLE `transferencia` (
  `cod_transf` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `conta_origem` int NOT NULL,
  `conta_destino` int NOT NULL,
  `valor` decimal(14,2) NOT NULL,
  `descriminacao` varchar(45) DEFAULT NULL,
  `sit` varchar(1) DEFAULT NULL,
  PRIMARY KEY (`cod_transf`),
  KEY `idx_transferencia_data` (`data`),
  KEY `idx_transferencia_sit_data` (`sit`, `data`),
  KEY `idx_transferencia_origem` (`conta_origem`),
  KEY `idx_transferencia_destino` (`conta_destino`),
  CONSTRAINT `fk_transferencia_origem` FOREIGN KEY (`conta_origem`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_transferencia_destino` FOREIGN KEY (`conta_destino`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A closed month account by account and fund by fund, written with its
-- closing row and gone with it.
CREATE TABLE `balancete_conta` (
  `codBalMen` int NOT NULL,
  `cod_conta` int NOT NULL,
  `saldo_anterior` decimal(16,2) NOT NULL,
  `receita` decimal(16,2) NOT NULL,
  `despesa` decimal(16,2) NOT NULL,
  `entradas` decimal(16,2) NOT NULL DEFAULT 0.00,
  `saidas` decimal(16,2) NOT NULL DEFAULT 0.00,
  `saldo` decimal(16,2) NOT NULL,
  PRIMARY KEY (`codBalMen`, `cod_conta`),
  KEY `idx_balancete_conta_conta` (`cod_conta`),
  CONSTRAINT `fk_balancete_conta_mes` FOREIGN KEY (`codBalMen`) REFERENCES `balancetesmensais` (`codBalMen`) ON DELETE CASCADE ON UPDATE NO ACTION,
  CONSTRAINT `fk_balancete_conta_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `balancete_fundo` (
  `codBalMen` int NOT NULL,
  `cod_fundo` int NOT NULL,
  `saldo_anterior` decimal(16,2) NOT NULL,
  `receita` decimal(16,2) NOT NULL,
  `despesa` decimal(16,2) NOT NULL,
  `saldo` decimal(16,2) NOT NULL,
  PRIMARY KEY (`codBalMen`, `cod_fundo`),
  KEY `idx_balancete_fundo_fundo` (`cod_fundo`),
  CONSTRAINT `fk_balancete_fundo_mes` FOREIGN KEY (`codBalMen`) REFERENCES `balancetesmensais` (`codBalMen`) ON DELETE CASCADE ON UPDATE NO ACTION,
  CONSTRAINT `fk_balancete_fundo_fundo` FOREIGN KEY (`cod_fundo`) REFERENCES `fundo` (`cod_fundo`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A month closed while a bank account with an imported statement did not
-- reconcile: the reason the treasurer gave, kept with the closing row.
CREATE TABLE `balancete_ressalva` (
  `codBalMen` int NOT NULL,
  `cod_conta` int NOT NULL,
  `motivo` varchar(255) NOT NULL,
  PRIMARY KEY (`codBalMen`, `cod_conta`),
  KEY `idx_balancete_ressalva_conta` (`cod_conta`),
  CONSTRAINT `fk_balancete_ressalva_mes` FOREIGN KEY (`codBalMen`) REFERENCES `balancetesmensais` (`codBalMen`) ON DELETE CASCADE ON UPDATE NO ACTION,
  CONSTRAINT `fk_balancete_ressalva_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Reference years of the transfers to headquarters.
CREATE TABLE `anoref` (
  `cod_anoRef` int NOT NULL AUTO_INCREMENT,
  `ano` int NOT NULL,
  PRIMARY KEY (`cod_anoRef`),
  UNIQUE KEY `uq_anoref_ano` (`ano`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `repasse` (
  `cod_rep` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `user` varchar(15) DEFAULT NULL,
  `comprovante` longblob DEFAULT NULL,
  `mes_ref` varchar(20) DEFAULT NULL,
  `ano_ref` int DEFAULT NULL,
  `baixa` varchar(10) DEFAULT NULL,
  `enviado` int DEFAULT NULL,
  `cod_anoRef` int NOT NULL,
  `valor` decimal(12,2) DEFAULT NULL,
  `parcela` tinyint NOT NULL DEFAULT 1,
  PRIMARY KEY (`cod_rep`),
  UNIQUE KEY `uq_repasse_ano_mes` (`ano_ref`, `mes_ref`, `parcela`),
  KEY `idx_repasse_cod_anoRef` (`cod_anoRef`),
  CONSTRAINT `fk_repasse_anoref` FOREIGN KEY (`cod_anoRef`) REFERENCES `anoref` (`cod_anoRef`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `balanco` (
  `cod_bal` int NOT NULL AUTO_INCREMENT,
  `cod_oferta` int DEFAULT NULL,
  `cod_diz` int DEFAULT NULL,
  `cod_desp` int DEFAULT NULL,
  `data` date DEFAULT NULL,
  `discriminacao` varchar(80) DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  PRIMARY KEY (`cod_bal`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `temp_bal` (
  `cod_temp` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `discriminacao` varchar(80) DEFAULT NULL,
  `receita` double DEFAULT NULL,
  `despesa` double DEFAULT NULL,
  `saldo` double DEFAULT NULL,
  PRIMARY KEY (`cod_temp`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `tp_gastos` (
  `cod_tpgastos` int NOT NULL AUTO_INCREMENT,
  `tipo` varchar(25) DEFAULT NULL,
  PRIMARY KEY (`cod_tpgastos`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `departamentos` (
  `cod_depart` int NOT NULL AUTO_INCREMENT,
  `departamento` varchar(45) DEFAULT NULL,
  `descricao` varchar(45) DEFAULT NULL,
  PRIMARY KEY (`cod_depart`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Sunday school

CREATE TABLE `turma` (
  `cod_turma` int NOT NULL AUTO_INCREMENT,
  `nomeTurma` varchar(45) DEFAULT NULL,
  PRIMARY KEY (`cod_turma`),
  UNIQUE KEY `uq_turma_nomeTurma` (`nomeTurma`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `professores` (
  `cod_prof` int NOT NULL AUTO_INCREMENT,
  `situacao` varchar(20) DEFAULT NULL,
  `cod_mem` int NOT NULL,
  `cod_turma` int DEFAULT NULL,
  PRIMARY KEY (`cod_prof`),
  UNIQUE KEY `uq_professores_cod_mem` (`cod_mem`),
  KEY `fk_professores_turma` (`cod_turma`),
  CONSTRAINT `fk_professores_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_professores_turma` FOREIGN KEY (`cod_turma`) REFERENCES `turma` (`cod_turma`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `membroturma` (
  `cod_membroTurma` int NOT NULL AUTO_INCREMENT,
  `cod_turma` int DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_membroTurma`),
  UNIQUE KEY `uq_membroturma_cod_mem` (`cod_mem`),
  KEY `fk_membroturma_turma` (`cod_turma`),
  CONSTRAINT `fk_membroturma_turma` FOREIGN KEY (`cod_turma`) REFERENCES `turma` (`cod_turma`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `diarioebd` (
  `cod_diaEBD` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `presente` varchar(1) DEFAULT NULL,
  `cod_turma` int DEFAULT NULL,
  PRIMARY KEY (`cod_diaEBD`),
  KEY `fk_diarioebd_turma` (`cod_turma`),
  CONSTRAINT `fk_diarioebd_turma` FOREIGN KEY (`cod_turma`) REFERENCES `turma` (`cod_turma`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A class's meeting on a day: its visitors, Bibles and offering as counted in
-- class (the offering is the class's record; the treasury enters it in the
-- books), and who of its pupils was there. One meeting a class a day.
CREATE TABLE `ebd_aula` (
  `cod_aula` int NOT NULL AUTO_INCREMENT,
  `cod_turma` int NOT NULL,
  `data` date NOT NULL,
  `visitantes` int NOT NULL DEFAULT 0,
  `biblias` int NOT NULL DEFAULT 0,
  `oferta` decimal(10,2) NOT NULL DEFAULT 0.00,
  `user` varchar(80) DEFAULT NULL,
  PRIMARY KEY (`cod_aula`),
  UNIQUE KEY `uq_ebd_aula_turma_data` (`cod_turma`, `data`),
  CONSTRAINT `ck_ebd_aula_numeros` CHECK (`visitantes` >= 0 AND `biblias` >= 0 AND `oferta` >= 0),
  CONSTRAINT `fk_ebd_aula_turma` FOREIGN KEY (`cod_turma`) REFERENCES `turma` (`cod_turma`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `ebd_presenca` (
  `cod_presenca` int NOT NULL AUTO_INCREMENT,
  `cod_aula` int NOT NULL,
  `cod_mem` int NOT NULL,
  `presente` tinyint(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (`cod_presenca`),
  UNIQUE KEY `uq_ebd_presenca_aula_mem` (`cod_aula`, `cod_mem`),
  KEY `fk_ebd_presenca_membros` (`cod_mem`),
  CONSTRAINT `fk_ebd_presenca_aula` FOREIGN KEY (`cod_aula`) REFERENCES `ebd_aula` (`cod_aula`)
    ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_ebd_presenca_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Pastoral care

CREATE TABLE `aconselhamento` (
  `cod_acons` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `aconselhamento` longtext DEFAULT NULL,
  `cod_mem` int DEFAULT NULL,
  PRIMARY KEY (`cod_acons`),
  KEY `fk_aconselhamento_membros` (`cod_mem`),
  CONSTRAINT `fk_aconselhamento_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `visitapastor` (
  `cod_visPr` int NOT NULL AUTO_INCREMENT,
  `data` date DEFAULT NULL,
  `observacao` varchar(200) DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_visPr`),
  KEY `fk_visitapastor_membros` (`cod_mem`),
  CONSTRAINT `fk_visitapastor_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Assets

CREATE TABLE `patrimonio` (
  `cod_patri` int NOT NULL AUTO_INCREMENT,
  `descriminacao` varchar(45) DEFAULT NULL,
  `dataCompra` date DEFAULT NULL,
  `notaFiscal` varchar(45) DEFAULT NULL,
  `Empresa` varchar(45) DEFAULT NULL,
  `qtd` double DEFAULT NULL,
  `valorUnit` double DEFAULT NULL,
  `valorTotal` double DEFAULT NULL,
  `valorAtual` double DEFAULT NULL,
  `registro` varchar(45) DEFAULT NULL,
  `estado_material` varchar(45) DEFAULT NULL,
  `localizacao` varchar(45) DEFAULT NULL,
  `num_serie` varchar(45) DEFAULT NULL,
  `tipoMaterial` varchar(45) DEFAULT NULL,
  `foto1` longblob DEFAULT NULL,
  `foto2` longblob DEFAULT NULL,
  `foto3` longblob DEFAULT NULL,
  PRIMARY KEY (`cod_patri`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Bank statements

-- A bank statement brought in: the account, the file, and the period and
-- balances as the bank stated them. `lote` names the import, so that a
-- confirmation whose reply was lost is found again instead of sent twice.
CREATE TABLE `extrato` (
  `cod_extrato` int NOT NULL AUTO_INCREMENT,
  `cod_conta` int NOT NULL,
  `arquivo` varchar(255) NOT NULL,
  `formato` varchar(4) NOT NULL,
  `inicio` date DEFAULT NULL,
  `fim` date DEFAULT NULL,
  `saldo_inicial` decimal(14,2) DEFAULT NULL,
  `saldo_final` decimal(14,2) DEFAULT NULL,
  `importado_em` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  `lote` char(36) NOT NULL,
  PRIMARY KEY (`cod_extrato`),
  UNIQUE KEY `uq_extrato_lote` (`lote`),
  KEY `idx_extrato_conta` (`cod_conta`, `inicio`),
  CONSTRAINT `fk_extrato_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Each line of a statement, once per account: `chave` is what tells a line
-- seen before (the bank's own id, else its date, amount, text and document
-- and how many such lines the day had). The entry it became or was matched
-- to (or the transfer between the church's accounts it is), when any;
-- removing that entry leaves the line unmatched.
CREATE TABLE `extrato_linha` (
  `cod_linha` int NOT NULL AUTO_INCREMENT,
  `cod_extrato` int NOT NULL,
  `cod_conta` int NOT NULL,
  `data` date NOT NULL,
  `descricao` varchar(255) NOT NULL DEFAULT '',
  `documento` varchar(40) DEFAULT NULL,
  `valor` decimal(14,2) NOT NULL,
  `chave` char(40) NOT NULL,
  `cod_diz` int DEFAULT NULL,
  `cod_oferta` int DEFAULT NULL,
  `cod_desp` int DEFAULT NULL,
  `cod_transf` int DEFAULT NULL,
  PRIMARY KEY (`cod_linha`),
  UNIQUE KEY `uq_extrato_linha_chave` (`cod_conta`, `chave`),
  KEY `idx_extrato_linha_conta_data` (`cod_conta`, `data`),
  KEY `idx_extrato_linha_extrato` (`cod_extrato`),
  KEY `idx_extrato_linha_dizimo` (`cod_diz`),
  KEY `idx_extrato_linha_oferta` (`cod_oferta`),
  KEY `idx_extrato_linha_despesa` (`cod_desp`),
  KEY `idx_extrato_linha_transferencia` (`cod_transf`),
  CONSTRAINT `fk_extrato_linha_extrato` FOREIGN KEY (`cod_extrato`) REFERENCES `extrato` (`cod_extrato`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_extrato_linha_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_extrato_linha_dizimo` FOREIGN KEY (`cod_diz`) REFERENCES `dizimo` (`cod_diz`) ON DELETE SET NULL ON UPDATE NO ACTION,
  CONSTRAINT `fk_extrato_linha_oferta` FOREIGN KEY (`cod_oferta`) REFERENCES `ofertas` (`cod_oferta`) ON DELETE SET NULL ON UPDATE NO ACTION,
  CONSTRAINT `fk_extrato_linha_despesa` FOREIGN KEY (`cod_desp`) REFERENCES `despesa` (`cod_desp`) ON DELETE SET NULL ON UPDATE NO ACTION,
  CONSTRAINT `fk_extrato_linha_transferencia` FOREIGN KEY (`cod_transf`) REFERENCES `transferencia` (`cod_transf`) ON DELETE SET NULL ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Payers of statements the treasurer matched to a member (the payer as the
-- bank writes it, without accents, case or numbers).
CREATE TABLE `extrato_pagador` (
  `pagador` varchar(120) NOT NULL,
  `cod_mem` int NOT NULL,
  `visto` date NOT NULL,
  PRIMARY KEY (`pagador`),
  KEY `idx_extrato_pagador_membro` (`cod_mem`),
  CONSTRAINT `fk_extrato_pagador_membro` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`) ON DELETE CASCADE ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- How an account's bank writes its CSV statements (the columns' places,
-- separator, encoding), so that the next import asks nothing.
CREATE TABLE `extrato_layout` (
  `cod_conta` int NOT NULL,
  `mapa` varchar(500) NOT NULL,
  PRIMARY KEY (`cod_conta`),
  CONSTRAINT `fk_extrato_layout_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE CASCADE ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Members brought in from a spreadsheet or the earlier system's records: one
-- row an import, written in the import's transaction (`lote` settles a commit
-- whose reply was lost), with the mapping the next import starts from.
CREATE TABLE `importacao` (
  `cod_importacao` int NOT NULL AUTO_INCREMENT,
  `lote` char(36) NOT NULL,
  `origem` varchar(10) NOT NULL,
  `arquivo` varchar(255) NOT NULL DEFAULT '',
  `mapa` varchar(2000) NOT NULL DEFAULT '',
  `importados` int NOT NULL DEFAULT 0,
  `atualizados` int NOT NULL DEFAULT 0,
  `quando` datetime NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`cod_importacao`),
  UNIQUE KEY `uq_importacao_lote` (`lote`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Each reading of a member's personal data that the law asks to account for
-- (a printout of everything held on them, a counselling record opened, an
-- erasure): written by the program, audited by the trigger below, never
-- changed. `cod_mem` is kept as a number: the member may be erased later.
CREATE TABLE `acesso_membro` (
  `cod_acesso` int NOT NULL AUTO_INCREMENT,
  `cod_mem` int NOT NULL,
  `motivo` varchar(20) NOT NULL,
  `detalhe` varchar(200) NOT NULL DEFAULT '',
  PRIMARY KEY (`cod_acesso`),
  KEY `idx_acesso_membro_mem` (`cod_mem`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A service's offering as its two counters counted it: typed once, printed
-- for their signatures, then turned into the day's entries in one
-- transaction. Situation C (counted: still typed and changed), L (entered:
-- its entries are in the books and the sheet is frozen), E (reversed: its
-- entries carry reversals). The loose offering goes to `culto` and `cod_fundo`;
-- cash to `cod_conta`, the rest (cheques, card, Pix) to `cod_conta_banco`.
CREATE TABLE `contagem` (
  `cod_contagem` int NOT NULL AUTO_INCREMENT,
  `data` date NOT NULL,
  `culto` varchar(30) NOT NULL,
  `conferente1` varchar(45) NOT NULL,
  `conferente2` varchar(45) NOT NULL,
  `cod_fundo` int NOT NULL DEFAULT 1,
  `cod_conta` int NOT NULL DEFAULT 1,
  `cod_conta_banco` int DEFAULT NULL,
  `total` decimal(14,2) NOT NULL DEFAULT 0.00,
  `situacao` char(1) NOT NULL DEFAULT 'C',
  `lote` char(36) DEFAULT NULL,
  PRIMARY KEY (`cod_contagem`),
  UNIQUE KEY `uq_contagem_lote` (`lote`),
  KEY `idx_contagem_data` (`data`),
  KEY `idx_contagem_fundo` (`cod_fundo`),
  KEY `idx_contagem_conta` (`cod_conta`),
  KEY `idx_contagem_conta_banco` (`cod_conta_banco`),
  CONSTRAINT `fk_contagem_fundo` FOREIGN KEY (`cod_fundo`) REFERENCES `fundo` (`cod_fundo`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_contagem_conta` FOREIGN KEY (`cod_conta`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_contagem_conta_banco` FOREIGN KEY (`cod_conta_banco`) REFERENCES `conta` (`cod_conta`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `ck_contagem` CHECK (`total` >= 0 AND `situacao` IN ('C', 'L', 'E') AND `conferente1` <> `conferente2`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A count's lines: notes and coins (a denomination and how many), envelopes
-- (a giver and where the money goes: "DÍZIMO" or an offering's kind, and its
-- fund), cheques, card and Pix (an amount each).
CREATE TABLE `contagem_item` (
  `cod_item` int NOT NULL AUTO_INCREMENT,
  `cod_contagem` int NOT NULL,
  `tipo` varchar(10) NOT NULL,
  `denominacao` decimal(8,2) DEFAULT NULL,
  `quantidade` int DEFAULT NULL,
  `valor` decimal(14,2) NOT NULL,
  `cod_mem` int DEFAULT NULL,
  `destino` varchar(30) DEFAULT NULL,
  `cod_fundo` int DEFAULT NULL,
  `descricao` varchar(45) DEFAULT NULL,
  PRIMARY KEY (`cod_item`),
  KEY `idx_contagem_item_contagem` (`cod_contagem`),
  KEY `idx_contagem_item_mem` (`cod_mem`),
  KEY `idx_contagem_item_fundo` (`cod_fundo`),
  CONSTRAINT `fk_contagem_item_contagem` FOREIGN KEY (`cod_contagem`) REFERENCES `contagem` (`cod_contagem`) ON DELETE CASCADE ON UPDATE NO ACTION,
  CONSTRAINT `fk_contagem_item_mem` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  CONSTRAINT `fk_contagem_item_fundo` FOREIGN KEY (`cod_fundo`) REFERENCES `fundo` (`cod_fundo`) ON DELETE NO ACTION ON UPDATE NO ACTION,
  -- Notes and coins are how many of a denomination, and worth just that; the
  -- rest an amount above zero; an envelope names its giver and destination.
  CONSTRAINT `ck_contagem_item` CHECK (`tipo` IN ('CEDULA', 'MOEDA', 'ENVELOPE', 'CHEQUE', 'CARTAO', 'PIX')
    AND IF(`tipo` IN ('CEDULA', 'MOEDA'), `denominacao` > 0 AND `quantidade` >= 0 AND `valor` = `denominacao` * `quantidade`,
           `valor` > 0 AND (`tipo` <> 'ENVELOPE' OR (`cod_mem` IS NOT NULL AND `destino` IS NOT NULL))))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Which entries a count became (and their reversals): written once with
-- them, never changed; an entry named here is changed only by a reversal.
CREATE TABLE `contagem_lancamento` (
  `tabela` varchar(10) NOT NULL,
  `chave` int NOT NULL,
  `cod_contagem` int NOT NULL,
  PRIMARY KEY (`tabela`, `chave`),
  KEY `idx_contagem_lancamento_contagem` (`cod_contagem`),
  CONSTRAINT `fk_contagem_lancamento_contagem` FOREIGN KEY (`cod_contagem`) REFERENCES `contagem` (`cod_contagem`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- A year's budget, month by month: what each kind of receipt ("DÍZIMOS", an
-- offering's kind, "OUTRAS RECEITAS") is expected to bring and each expense
-- category to take.
CREATE TABLE `orcamento_receita` (
  `ano` int NOT NULL,
  `mes` tinyint NOT NULL,
  `tipo` varchar(45) NOT NULL,
  `valor` decimal(14,2) NOT NULL,
  PRIMARY KEY (`ano`, `mes`, `tipo`),
  CONSTRAINT `ck_orcamento_receita` CHECK (`mes` BETWEEN 1 AND 12 AND `valor` >= 0)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
CREATE TABLE `orcamento_despesa` (
  `ano` int NOT NULL,
  `mes` tinyint NOT NULL,
  `cod_categoria` int NOT NULL,
  `valor` decimal(14,2) NOT NULL,
  PRIMARY KEY (`ano`, `mes`, `cod_categoria`),
  KEY `idx_orcamento_despesa_categoria` (`cod_categoria`),
  CONSTRAINT `ck_orcamento_despesa` CHECK (`mes` BETWEEN 1 AND 12 AND `valor` >= 0),
  CONSTRAINT `fk_orcamento_despesa_categoria` FOREIGN KEY (`cod_categoria`) REFERENCES `categoria` (`cod_categoria`) ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Administration

CREATE TABLE `users` (
  `cod_user` int NOT NULL AUTO_INCREMENT,
  `login` varchar(15) DEFAULT NULL,
  `senha` varchar(200) DEFAULT NULL,
  `perfil` varchar(30) DEFAULT NULL,
  `primeiroAcesso` int DEFAULT NULL,
  `dtLogin` date DEFAULT NULL,
  `dtLogout` date DEFAULT NULL,
  `cod_mem` int NOT NULL,
  PRIMARY KEY (`cod_user`),
  UNIQUE KEY `uq_users_cod_mem` (`cod_mem`),
  UNIQUE KEY `uq_users_login` (`login`),
  CONSTRAINT `fk_users_membros` FOREIGN KEY (`cod_mem`) REFERENCES `membros` (`cod_mem`)
    ON DELETE NO ACTION ON UPDATE NO ACTION
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `config` (
  `codConfig` int NOT NULL AUTO_INCREMENT,
  `tesoureiro1` varchar(45) DEFAULT NULL,
  `tesoureiro2` varchar(45) DEFAULT NULL,
  `pastor` varchar(45) DEFAULT NULL,
  `nomeIgreja` varchar(45) DEFAULT NULL,
  `siteIgreja` varchar(45) DEFAULT NULL,
  `faceIgreja` varchar(45) DEFAULT NULL,
  `instaIgreja` varchar(45) DEFAULT NULL,
  `enderecoIgreja` varchar(45) DEFAULT NULL,
  `telIgreja` varchar(45) DEFAULT NULL,
  `pix_chave` varchar(77) DEFAULT NULL,
  `pix_titular` varchar(25) DEFAULT NULL,
  `pix_cidade` varchar(15) DEFAULT NULL,
  `painel` tinyint NOT NULL DEFAULT 1,
  PRIMARY KEY (`codConfig`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE `aviso` (
  `codAviso` int NOT NULL AUTO_INCREMENT,
  `aviso` varchar(80) DEFAULT NULL,
  PRIMARY KEY (`codAviso`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Member records of an earlier system, kept as they came.
CREATE TABLE `pessoa` (
  `cod_pessoa` int NOT NULL AUTO_INCREMENT INVISIBLE,
  `PS_NOME` varchar(40) DEFAULT NULL,
  `PS_LOGRADOURO` varchar(60) DEFAULT NULL,
  `PS_CEP` varchar(10) DEFAULT NULL,
  `PS_DDD` varchar(5) DEFAULT NULL,
  `PS_TELEFONE` varchar(20) DEFAULT NULL,
  `PS_CPF` varchar(20) DEFAULT NULL,
  `PS_CI` varchar(20) DEFAULT NULL,
  `PS_EXPEDICAO` varchar(10) DEFAULT NULL,
  `PS_DT_EMISSAO_CI` date DEFAULT NULL,
  `PS_SEXO` varchar(10) DEFAULT NULL,
  `PS_TIPO_SANGUE` varchar(5) DEFAULT NULL,
  `PS_MAIL` varchar(50) DEFAULT NULL,
  `PS_DT_NASCIMENTO` datetime DEFAULT NULL,
  `PS_ESTADO_CIVIL` varchar(13) DEFAULT NULL,
  `PS_GRAU_INSTRUCAO` varchar(20) DEFAULT NULL,
  `PS_SITUACAO` varchar(50) DEFAULT NULL,
  PRIMARY KEY (`cod_pessoa`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

SET FOREIGN_KEY_CHECKS = 1;

-- Stored procedures

CREATE PROCEDURE `reset_autoInc`()
  SQL SECURITY INVOKER
  DELETE FROM `temp_bal`;

CREATE PROCEDURE `setLcTimeNames`()
  SET lc_time_names = 'pt_BR';

-- The schema version of this database (ovelio-admin upgrade-church raises it).
CREATE TABLE `versao_schema` (
  `versao` int NOT NULL,
  PRIMARY KEY (`versao`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT INTO `versao_schema` (`versao`) VALUES (12);

-- The church's books: one row that every money write and every close writes
-- first (the triggers and the close do it), so that no two of them ever pass
-- each other, whatever the isolation level or the cluster node.
CREATE TABLE `livro_caixa` (
  `cod_livro` int NOT NULL AUTO_INCREMENT,
  `versao` bigint unsigned NOT NULL DEFAULT 0,
  `ultimo_hash` char(64) DEFAULT NULL,
  PRIMARY KEY (`cod_livro`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT INTO `livro_caixa` (`cod_livro`, `versao`) VALUES (1, 0);

-- Who changed the money: written by the triggers only (old and new values of
-- the changed columns, as JSON), at the server's clock. `login` is the login
-- the server checked at sign-in for that session, or the database account of
-- any other session ("login não verificado"); `conta` is always the account.
-- Each row's `hash` covers its content and the row before it's hash, so an
-- edited, removed or inserted row breaks the chain from there on. A restore
-- keeps the church's trail (the dump's never replaces it) and adds its own row.
CREATE TABLE `auditoria` (
  `cod_aud` bigint NOT NULL AUTO_INCREMENT,
  `quando` datetime(6) NOT NULL,
  `login` varchar(80) NOT NULL,
  `conta` varchar(141) NOT NULL,
  `tabela` varchar(30) NOT NULL,
  `chave` int DEFAULT NULL,
  `operacao` varchar(10) NOT NULL,
  `antes` longtext DEFAULT NULL,
  `depois` longtext DEFAULT NULL,
  `hash` char(64) DEFAULT NULL,
  PRIMARY KEY (`cod_aud`),
  KEY `idx_auditoria_quando` (`quando`),
  KEY `idx_auditoria_tabela_chave` (`tabela`, `chave`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The sessions whose login the server checked: one row a connection of a
-- server (`no`: its host and port, as a cluster has several), good only for
-- the server's run in which it was made. `token` is the hash of the secret
-- the workstation keeps to take its session up again on a new connection.
-- Written by the sign-in routines only.
CREATE TABLE `sessao` (
  `no` varchar(80) NOT NULL,
  `conexao` bigint unsigned NOT NULL,
  `inicio` datetime(6) NOT NULL,
  `login` varchar(15) NOT NULL,
  `token` char(64) NOT NULL,
  PRIMARY KEY (`no`, `conexao`),
  KEY `idx_sessao_token` (`token`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The restore under way on this connection (restaurar): a row of that
-- restore's own transaction, never committed, so no other session ever sees
-- one. While it is there the guards and the trail let the restore's rows
-- through. No account writes it but the routine.
CREATE TABLE `restauro` (
  `no` varchar(80) NOT NULL,
  `conexao` bigint unsigned NOT NULL,
  PRIMARY KEY (`no`, `conexao`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The books are closed through the last day of the latest closed month. Every
-- guard below starts here: the books row written (and so held until commit),
-- then that day read past any snapshot.
DELIMITER //
CREATE PROCEDURE `livro_trava`(OUT fechado DATE)
BEGIN
  UPDATE `livro_caixa` SET `versao` = `versao` + 1 WHERE `cod_livro` = 1;
  IF ROW_COUNT() <> 1 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Livro de caixa ausente: rode ovelio-admin upgrade-church nesta igreja.';
  END IF;
  SELECT LAST_DAY(MAX(`dtRef`)) INTO fechado FROM `balancetesmensais` LOCK IN SHARE MODE;
END//
-- The login the server checked for this session, or NULL. A row of an
-- earlier run of the server (whose connection numbers start again) is no
-- one's. The server's start is the session's clock less its uptime, which
-- the server counts on that same clock: a session that moves its clock
-- (SET timestamp) moves both (before the start, the uptime is negative and
-- written modulo 2^64). The sign-in recorded `inicio` by the real clock.
CREATE FUNCTION `login_da_sessao`() RETURNS varchar(15) CHARSET utf8mb4 COLLATE utf8mb4_general_ci
  NOT DETERMINISTIC READS SQL DATA
  RETURN (SELECT s.`login` FROM `sessao` s,
                 (SELECT IF(v >= 9223372036854775808, v - 18446744073709551616, v) AS segundos
                  FROM (SELECT CAST(`VARIABLE_VALUE` AS DECIMAL(30, 0)) AS v FROM information_schema.GLOBAL_STATUS
                        WHERE `VARIABLE_NAME` = 'UPTIME') g) u
          WHERE s.`no` = CONCAT(@@hostname, ':', @@port) AND s.`conexao` = CONNECTION_ID()
            AND s.`inicio` >= NOW(6) - INTERVAL (u.segundos + 1) SECOND)//
-- Whether this connection is the restore's (the triggers ask only when the
-- session variable the routine sets is there, so the books' writes pay nothing).
CREATE FUNCTION `em_restauro`() RETURNS tinyint NOT DETERMINISTIC READS SQL DATA
  RETURN EXISTS (SELECT 1 FROM `restauro` WHERE `no` = CONCAT(@@hostname, ':', @@port) AND `conexao` = CONNECTION_ID())//
-- One audit row, chained to the one before: the books row is held (every
-- caller holds it already, or takes it here), so the chain has one order.
CREATE PROCEDURE `auditar`(IN p_tabela VARCHAR(30), IN p_chave INT, IN p_operacao VARCHAR(10), IN p_antes LONGTEXT,
                           IN p_depois LONGTEXT)
BEGIN
  DECLARE anterior CHAR(64);
  DECLARE agora DATETIME(6) DEFAULT SYSDATE(6);
  DECLARE quem VARCHAR(80) DEFAULT `login_da_sessao`();
  DECLARE conta VARCHAR(141) DEFAULT LEFT(USER(), 141);
  DECLARE h CHAR(64);
  IF quem IS NULL THEN
    SET quem = LEFT(CONCAT(SUBSTRING_INDEX(USER(), '@', 1), ' (login não verificado)'), 80);
  END IF;
  SELECT `ultimo_hash` INTO anterior FROM `livro_caixa` WHERE `cod_livro` = 1 FOR UPDATE;
  SET h = `hash_auditoria`(anterior, agora, quem, conta, p_tabela, p_chave, p_operacao, p_antes, p_depois);
  INSERT INTO `auditoria` (`quando`, `login`, `conta`, `tabela`, `chave`, `operacao`, `antes`, `depois`, `hash`)
  VALUES (agora, quem, conta, p_tabela, p_chave, p_operacao, p_antes, p_depois, h);
  UPDATE `livro_caixa` SET `ultimo_hash` = h WHERE `cod_livro` = 1;
END//
-- What every money entry is, whatever wrote it: dated no later than the end
-- of the current month; each amount above zero and within what the books
-- hold; a reversal (estorno_de) the other way: below zero, of an entry that is
-- no reversal itself, in the same column, account and fund, and never more
-- than what is left of it.
CREATE PROCEDURE `confere_lancamento`(IN p_tabela VARCHAR(10), IN p_chave INT, IN p_data DATE, IN p_receita DOUBLE,
                                      IN p_despesa DOUBLE, IN p_estorno_de INT, IN p_conta INT, IN p_fundo INT)
  READS SQL DATA
BEGIN
  DECLARE o_receita, o_despesa, estornado DOUBLE;
  DECLARE o_conta, o_fundo, o_estorno INT;
  DECLARE achou INT DEFAULT 0;
  IF p_data > LAST_DAY(SYSDATE()) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento com data depois do fim do mês corrente: lance-o no seu mês, quando ele chegar.';
  END IF;
  IF ABS(p_receita) >= 1000000000000 OR ABS(p_despesa) >= 1000000000000 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor acima do que os livros comportam (até R$ 999.999.999.999,99).';
  END IF;
  IF p_estorno_de IS NULL THEN
    IF p_receita <= 0 OR p_despesa <= 0 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor zero ou negativo: um lançamento vale mais que zero (a correção de um mês fechado é um estorno).';
    END IF;
  ELSE
    IF p_tabela = 'dizimo' THEN
      SELECT COUNT(*), MAX(`receita`), MAX(`despesa`), MAX(`cod_conta`), MAX(`cod_fundo`), MAX(`estorno_de`)
        INTO achou, o_receita, o_despesa, o_conta, o_fundo, o_estorno FROM `dizimo` WHERE `cod_diz` = p_estorno_de;
      SELECT COALESCE(SUM(COALESCE(`receita`, 0) + COALESCE(`despesa`, 0)), 0) INTO estornado FROM `dizimo`
        WHERE `estorno_de` = p_estorno_de AND NOT `cod_diz` <=> p_chave;
    ELSEIF p_tabela = 'ofertas' THEN
      SELECT COUNT(*), MAX(`receita`), MAX(`despesa`), MAX(`cod_conta`), MAX(`cod_fundo`), MAX(`estorno_de`)
        INTO achou, o_receita, o_despesa, o_conta, o_fundo, o_estorno FROM `ofertas` WHERE `cod_oferta` = p_estorno_de;
      SELECT COALESCE(SUM(COALESCE(`receita`, 0) + COALESCE(`despesa`, 0)), 0) INTO estornado FROM `ofertas`
        WHERE `estorno_de` = p_estorno_de AND NOT `cod_oferta` <=> p_chave;
    ELSE
      SELECT COUNT(*), MAX(`receita`), MAX(`despesa`), MAX(`cod_conta`), MAX(`cod_fundo`), MAX(`estorno_de`)
        INTO achou, o_receita, o_despesa, o_conta, o_fundo, o_estorno FROM `despesa` WHERE `cod_desp` = p_estorno_de;
      SELECT COALESCE(SUM(COALESCE(`receita`, 0) + COALESCE(`despesa`, 0)), 0) INTO estornado FROM `despesa`
        WHERE `estorno_de` = p_estorno_de AND NOT `cod_desp` <=> p_chave;
    END IF;
    IF achou = 0 OR o_estorno IS NOT NULL THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Estorno de um lançamento que não existe ou que já é um estorno.';
    END IF;
    IF NOT (COALESCE(o_receita > 0 AND p_receita < 0 AND p_despesa IS NULL, FALSE)
            OR COALESCE(o_despesa > 0 AND p_despesa < 0 AND p_receita IS NULL, FALSE)) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O estorno tem o sinal contrário do lançamento que estorna, na mesma coluna (receita ou despesa).';
    END IF;
    IF NOT (o_conta <=> p_conta AND o_fundo <=> p_fundo) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O estorno é da mesma conta e do mesmo fundo do lançamento que estorna.';
    END IF;
    IF estornado + COALESCE(p_receita, 0) + COALESCE(p_despesa, 0) + COALESCE(o_receita, 0) + COALESCE(o_despesa, 0) < -0.001 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O estorno passa do valor do lançamento (somados os estornos anteriores).';
    END IF;
  END IF;
END//
-- A transfer: dated in an open month no later than the current month's end,
-- above zero and within what the books hold, between two different accounts.
CREATE PROCEDURE `confere_transferencia`(IN p_data DATE, IN p_valor DECIMAL(14,2), IN p_origem INT, IN p_destino INT,
                                         IN p_fechado DATE)
  NO SQL
BEGIN
  IF p_data IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento sem data: informe a data do lançamento.';
  END IF;
  IF p_data <= p_fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
  IF p_data > LAST_DAY(SYSDATE()) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento com data depois do fim do mês corrente: lance-o no seu mês, quando ele chegar.';
  END IF;
  IF NOT p_valor > 0 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor zero ou negativo: um lançamento vale mais que zero (a correção de um mês fechado é um estorno).';
  END IF;
  IF p_origem <=> p_destino THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Transferência de uma conta para ela mesma: escolha outra conta de destino.';
  END IF;
END//
-- An opening balance other than zero belongs to the month of its date: set,
-- changed or removed only while that month is open.
CREATE PROCEDURE `confere_saldo_inicial`(IN p_saldo_antes DECIMAL(14,2), IN p_data_antes DATE, IN p_saldo DECIMAL(14,2),
                                         IN p_data DATE, IN p_fechado DATE)
  NO SQL
BEGIN
  IF (p_saldo_antes <> 0 AND p_data_antes <= p_fechado) OR (p_saldo <> 0 AND p_data <= p_fechado) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Saldo inicial em mês fechado: reabra o mês da data do saldo inicial para alterá-lo.';
  END IF;
END//
-- What an audit row's hash covers: the hash before it and every column but its
-- key, each as text (the key too: a routine's variable and a column are written alike).
CREATE FUNCTION `hash_auditoria`(p_anterior CHAR(64), p_quando DATETIME(6), p_login VARCHAR(80), p_conta VARCHAR(141),
                                 p_tabela VARCHAR(30), p_chave INT, p_operacao VARCHAR(10), p_antes LONGTEXT,
                                 p_depois LONGTEXT) RETURNS char(64) CHARSET ascii DETERMINISTIC NO SQL
  RETURN SHA2(JSON_ARRAY(p_anterior, DATE_FORMAT(p_quando, '%Y-%m-%d %H:%i:%s.%f'), p_login, p_conta, p_tabela,
                         CAST(p_chave AS CHAR), p_operacao, p_antes, p_depois), 256)//
-- The entries of a closed month, as its close and its reopening audit them.
CREATE FUNCTION `movimento_do_mes`(p_ref DATE) RETURNS longtext CHARSET utf8mb4 NOT DETERMINISTIC READS SQL DATA
  RETURN (SELECT JSON_OBJECT('lancamentos', COUNT(*), 'receitas', ROUND(COALESCE(SUM(`receita`), 0), 2),
                             'despesas', ROUND(COALESCE(SUM(`despesa`), 0), 2))
          FROM (SELECT `receita`, `despesa` FROM `dizimo` WHERE `data` BETWEEN p_ref AND LAST_DAY(p_ref)
                UNION ALL SELECT `receita`, `despesa` FROM `ofertas` WHERE `data` BETWEEN p_ref AND LAST_DAY(p_ref)
                UNION ALL SELECT `receita`, `despesa` FROM `despesa` WHERE `data` BETWEEN p_ref AND LAST_DAY(p_ref)) m)//
-- Sign-in, checked by the server. The workstation derives the key from the
-- password with the account's salt (usuario_sal); the server keeps only a
-- hash of that key, so its copy cannot be sent back in the key's place. An
-- account of the earlier form (p_antiga, its old hash) takes the new form
-- (p_forma, made by the workstation) at its first sign-in that matches.
-- The token's hash lets this session be taken up on a new connection.
CREATE FUNCTION `usuario_sal`(p_login VARCHAR(15)) RETURNS varchar(120) CHARSET ascii NOT DETERMINISTIC READS SQL DATA
  RETURN (SELECT IF(`senha` LIKE 'pbkdf2-sha256$%', SUBSTRING_INDEX(`senha`, '$', 3), NULL) FROM `users`
          WHERE `login` = p_login)//
CREATE FUNCTION `senha_confere`(p_login VARCHAR(15), p_chave VARCHAR(128), p_antiga VARCHAR(32))
  RETURNS tinyint NOT DETERMINISTIC READS SQL DATA
BEGIN
  DECLARE guardada VARCHAR(200);
  SELECT `senha` INTO guardada FROM `users` WHERE `login` = p_login;
  IF guardada LIKE 'pbkdf2-sha256$%' THEN
    RETURN p_chave IS NOT NULL AND BINARY guardada = BINARY CONCAT(SUBSTRING_INDEX(guardada, '$', 3), '$', SHA2(p_chave, 256));
  END IF;
  RETURN guardada IS NOT NULL AND p_antiga IS NOT NULL AND BINARY guardada = BINARY p_antiga;
END//
CREATE FUNCTION `forma_valida`(p_forma VARCHAR(200)) RETURNS tinyint DETERMINISTIC NO SQL
  RETURN p_forma REGEXP '^pbkdf2-sha256\\$[0-9]{6,7}\\$[0-9a-f]{32,64}\\$[0-9a-f]{64}$'
         AND CAST(SUBSTRING_INDEX(SUBSTRING_INDEX(p_forma, '$', 2), '$', -1) AS UNSIGNED) >= 100000//
CREATE PROCEDURE `entrar`(IN p_login VARCHAR(15), IN p_chave VARCHAR(128), IN p_antiga VARCHAR(32),
                          IN p_forma VARCHAR(200), IN p_token VARCHAR(128))
BEGIN
  DECLARE aqui VARCHAR(80) DEFAULT CONCAT(@@hostname, ':', @@port);
  DELETE FROM `sessao` WHERE `no` = aqui AND `conexao` = CONNECTION_ID();
  DELETE FROM `sessao` WHERE `inicio` < SYSDATE(6) - INTERVAL 30 DAY;
  IF `senha_confere`(p_login, p_chave, p_antiga) AND CHAR_LENGTH(p_token) >= 32 THEN
    IF p_antiga IS NOT NULL AND `usuario_sal`(p_login) IS NULL AND `forma_valida`(p_forma) THEN
      UPDATE `users` SET `senha` = p_forma WHERE `login` = p_login;
    END IF;
    INSERT INTO `sessao` (`no`, `conexao`, `inicio`, `login`, `token`)
    SELECT aqui, CONNECTION_ID(), SYSDATE(6), `login`, SHA2(p_token, 256) FROM `users` WHERE `login` = p_login;
  END IF;
END//
-- The same session on a new connection (the old one fell, or another node
-- took over): the token is the proof.
CREATE PROCEDURE `sessao_retomar`(IN p_token VARCHAR(128))
BEGIN
  DECLARE quem VARCHAR(15);
  SELECT `login` INTO quem FROM `sessao` WHERE `token` = SHA2(p_token, 256) ORDER BY `inicio` DESC LIMIT 1;
  IF quem IS NOT NULL THEN
    REPLACE INTO `sessao` (`no`, `conexao`, `inicio`, `login`, `token`)
    VALUES (CONCAT(@@hostname, ':', @@port), CONNECTION_ID(), SYSDATE(6), quem, SHA2(p_token, 256));
  END IF;
END//
CREATE PROCEDURE `sessao_sair`()
  DELETE s FROM `sessao` s JOIN `sessao` eu ON eu.`token` = s.`token`
  WHERE eu.`no` = CONCAT(@@hostname, ':', @@port) AND eu.`conexao` = CONNECTION_ID()//
-- A password set by someone signed in who manages the accounts (a new
-- account's, or one reset to the initial password): it must be changed at
-- the next sign-in.
CREATE PROCEDURE `definir_senha`(IN p_login VARCHAR(15), IN p_forma VARCHAR(200))
BEGIN
  IF NOT EXISTS (SELECT 1 FROM `users` WHERE `login` = `login_da_sessao`()
                 AND BINARY `perfil` IN ('ADMINISTRADOR', 'PLENO')) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Só quem entrou como ADMINISTRADOR ou PLENO define a senha de outra conta.';
  END IF;
  IF NOT `forma_valida`(p_forma) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Senha em forma inválida.';
  END IF;
  UPDATE `users` SET `senha` = p_forma, `primeiroAcesso` = 0 WHERE `login` = p_login;
  IF ROW_COUNT() <> 1 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Usuário não encontrado!';
  END IF;
END//
-- One's own password, changed by whoever knows the current one.
CREATE PROCEDURE `trocar_senha`(IN p_login VARCHAR(15), IN p_chave VARCHAR(128), IN p_antiga VARCHAR(32),
                                IN p_forma VARCHAR(200))
BEGIN
  IF NOT `senha_confere`(p_login, p_chave, p_antiga) THEN
    SIGNAL SQLSTATE '45001' SET MESSAGE_TEXT = 'Senha Atual não Confere!';
  END IF;
  IF NOT `forma_valida`(p_forma) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Senha em forma inválida.';
  END IF;
  UPDATE `users` SET `senha` = p_forma WHERE `login` = p_login;
END//
-- A name as the server reads it in a statement made here.
CREATE FUNCTION `identificador`(p_nome VARCHAR(80)) RETURNS varchar(170) CHARSET utf8mb4 DETERMINISTIC NO SQL
  RETURN CONCAT(CHAR(96 USING utf8mb4), REPLACE(p_nome, CHAR(96 USING utf8mb4), CHAR(96, 96 USING utf8mb4)),
                CHAR(96 USING utf8mb4))//
-- A restore put in the church's place. The church's restore account loaded
-- the dump into `restauro__<church>`, a copy that no other account reaches;
-- here, with this routine's maker's rights, the copy is checked as the close
-- would have written it and its rows take the place of the church's in one
-- transaction, under the books row. The church's trail, its sessions and its
-- books row stay as they are. The restore is audited with what the caller
-- says of its file (p_pedido, a JSON object) and the rows of each table
-- before and after, counted here.
CREATE PROCEDURE `restaurar`(IN p_pedido LONGTEXT)
  MODIFIES SQL DATA
BEGIN
  DECLARE c VARCHAR(170) DEFAULT `identificador`(CONCAT('restauro__', DATABASE()));
  DECLARE igreja VARCHAR(170) DEFAULT `identificador`(DATABASE());
  DECLARE lista, falta, colunas, comando LONGTEXT;
  DECLARE tabela VARCHAR(64);
  DECLARE i INT DEFAULT 0;
  DECLARE fechado DATE;
  DECLARE antes, depois LONGTEXT DEFAULT '{}';
  DECLARE chaves INT DEFAULT @@foreign_key_checks;
  DECLARE aviso VARCHAR(512);
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    ROLLBACK;
    SET @ovelio_restauro = NULL;
    SET SESSION foreign_key_checks = chaves;
    RESIGNAL;
  END;
  IF NOT EXISTS (SELECT 1 FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = CONCAT('restauro__', DATABASE())) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Nenhum backup foi carregado para esta restauração.';
  END IF;
  IF EXISTS (SELECT 1 FROM information_schema.TABLES WHERE TABLE_SCHEMA = CONCAT('restauro__', DATABASE())
             AND TABLE_TYPE <> 'BASE TABLE') THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O backup tem visões, não só tabelas: não será restaurado.';
  END IF;
  SELECT GROUP_CONCAT(t.TABLE_NAME ORDER BY t.TABLE_NAME SEPARATOR ', ') INTO falta FROM information_schema.TABLES t
  WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_TYPE = 'BASE TABLE' AND t.TABLE_NAME NOT IN ('sessao', 'restauro')
    AND NOT EXISTS (SELECT 1 FROM information_schema.TABLES k WHERE k.TABLE_SCHEMA = CONCAT('restauro__', DATABASE())
                    AND k.TABLE_NAME = t.TABLE_NAME);
  IF falta IS NOT NULL THEN
    SET aviso = LEFT(CONCAT('O backup não tem as tabelas ', falta, '.'), 512);
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = aviso;
  END IF;
  SET @ovelio_versao = NULL;
  SET comando = CONCAT('SELECT MAX(versao) INTO @ovelio_versao FROM ', c, '.versao_schema');
  EXECUTE IMMEDIATE comando;
  IF NOT @ovelio_versao <=> (SELECT MAX(`versao`) FROM `versao_schema`) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O backup não está na versão deste banco de dados: atualize-o antes.';
  END IF;
  -- The closed months as the close writes them: a month's receipts (reversals
  -- with their sign) are its closing row's less the balance it carried; its
  -- expenses its row's.
  SET @ovelio_aviso = NULL;
  SET comando = CONCAT('SELECT CONCAT(''o mês '', DATE_FORMAT(dtRef, ''%m/%Y''), '' fechado não confere com os seus '
    'lançamentos: '', IF(ABS(rl - rf) >= 0.005, CONCAT(''receitas de '', rl, '' nos lançamentos e de '', rf, '' no '
    'fechamento''), CONCAT(''despesas de '', dl, '' nos lançamentos e de '', df, '' no fechamento''))) INTO @ovelio_aviso '
    'FROM (SELECT b.dtRef, ROUND(b.receita - COALESCE(b.saldoAnterior, (SELECT p.saldo FROM ', c, '.balancetesmensais p '
    'WHERE p.dtRef < b.dtRef ORDER BY p.dtRef DESC LIMIT 1), 0), 2) AS rf, ROUND((SELECT COALESCE(SUM(receita), 0) FROM ', c, '.dizimo WHERE data BETWEEN b.dtRef AND LAST_DAY(b.dtRef)) + (SELECT COALESCE(SUM(receita), 0) FROM ', c, '.ofertas WHERE data BETWEEN b.dtRef AND LAST_DAY(b.dtRef)) + (SELECT COALESCE(SUM(receita), 0) FROM ', c, '.despesa WHERE data BETWEEN b.dtRef AND LAST_DAY(b.dtRef)), 2) AS rl, '
    'ROUND(b.despesa, 2) AS df, ROUND((SELECT COALESCE(SUM(despesa), 0) FROM ', c, '.dizimo WHERE data BETWEEN b.dtRef AND LAST_DAY(b.dtRef)) + (SELECT COALESCE(SUM(despesa), 0) FROM ', c, '.ofertas WHERE data BETWEEN b.dtRef AND LAST_DAY(b.dtRef)) + (SELECT COALESCE(SUM(despesa), 0) FROM ', c, '.despesa WHERE data BETWEEN b.dtRef AND LAST_DAY(b.dtRef)), 2) AS dl FROM ', c, '.balancetesmensais b) m '
    'WHERE ABS(rl - rf) >= 0.005 OR ABS(dl - df) >= 0.005 ORDER BY dtRef LIMIT 1');
  EXECUTE IMMEDIATE comando;
  IF @ovelio_aviso IS NOT NULL THEN
    SET aviso = LEFT(CONCAT('O backup foi alterado: ', @ovelio_aviso, '.'), 512);
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = aviso;
  END IF;
  -- Its trail's chain, worked out by the server's own functions.
  SET @ovelio_quebra = NULL, @ovelio_fim = NULL, @ovelio_livro = NULL;
  SET comando = CONCAT('SELECT MIN(IF(cod_aud >= primeiro AND NOT (hash <=> calculado), cod_aud, NULL)), '
    '(SELECT hash FROM ', c, '.auditoria ORDER BY cod_aud DESC LIMIT 1), (SELECT ultimo_hash FROM ', c,
    '.livro_caixa WHERE cod_livro = 1) INTO @ovelio_quebra, @ovelio_fim, @ovelio_livro FROM (SELECT cod_aud, hash, '
    'SHA2(JSON_ARRAY(LAG(hash) OVER (ORDER BY cod_aud), DATE_FORMAT(quando, ''%Y-%m-%d %H:%i:%s.%f''), login, conta, '
    'tabela, CAST(chave AS CHAR), operacao, antes, depois), 256) AS calculado, COALESCE((SELECT MIN(cod_aud) FROM ', c,
    '.auditoria WHERE hash IS NOT NULL), ~0 >> 1) AS primeiro FROM ', c, '.auditoria) t');
  EXECUTE IMMEDIATE comando;
  IF @ovelio_quebra IS NOT NULL THEN
    SET aviso = CONCAT('O backup foi alterado: a sua auditoria tem trilha rompida: a linha ', @ovelio_quebra,
                       ' da auditoria não confere com o seu conteúdo ou com a linha anterior (alterada, incluída ou com '
                       'linha apagada antes dela).');
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = aviso;
  END IF;
  IF NOT @ovelio_fim <=> @ovelio_livro THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O backup foi alterado: a sua auditoria tem trilha rompida no fim: a última linha da auditoria não é a que o livro de caixa registrou (linhas apagadas ou incluídas no fim).';
  END IF;

  SELECT GROUP_CONCAT(t.TABLE_NAME ORDER BY t.TABLE_NAME) INTO lista FROM information_schema.TABLES t
  WHERE t.TABLE_SCHEMA = DATABASE() AND t.TABLE_TYPE = 'BASE TABLE'
    AND t.TABLE_NAME NOT IN ('auditoria', 'sessao', 'livro_caixa', 'restauro');
  START TRANSACTION;
  CALL `livro_trava`(fechado);
  INSERT INTO `restauro` (`no`, `conexao`) VALUES (CONCAT(@@hostname, ':', @@port), CONNECTION_ID());
  SET @ovelio_restauro = 1;
  SET SESSION foreign_key_checks = 0;
  WHILE i < 1 + CHAR_LENGTH(lista) - CHAR_LENGTH(REPLACE(lista, ',', '')) DO
    SET i = i + 1;
    SET tabela = SUBSTRING_INDEX(SUBSTRING_INDEX(lista, ',', i), ',', -1);
    SELECT GROUP_CONCAT(`identificador`(COLUMN_NAME) ORDER BY ORDINAL_POSITION) INTO colunas
    FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = tabela
      AND EXTRA NOT LIKE '%GENERATED%';
    SET comando = CONCAT('SELECT COUNT(*) INTO @ovelio_linhas FROM ', igreja, '.', `identificador`(tabela));
    EXECUTE IMMEDIATE comando;
    SET antes = JSON_SET(antes, CONCAT('$."', tabela, '"'), @ovelio_linhas);
    SET comando = CONCAT('DELETE FROM ', igreja, '.', `identificador`(tabela));
    EXECUTE IMMEDIATE comando;
    SET comando = CONCAT('INSERT INTO ', igreja, '.', `identificador`(tabela), ' (', colunas, ') SELECT ', colunas,
                             ' FROM ', c, '.', `identificador`(tabela));
    EXECUTE IMMEDIATE comando;
    SET depois = JSON_SET(depois, CONCAT('$."', tabela, '"'), ROW_COUNT());
  END WHILE;
  SET SESSION foreign_key_checks = chaves;
  SET @ovelio_restauro = NULL;
  DELETE FROM `restauro` WHERE `no` = CONCAT(@@hostname, ':', @@port) AND `conexao` = CONNECTION_ID();
  CALL `auditar`('restauro', NULL, 'RESTAURO', JSON_OBJECT('linhas', JSON_EXTRACT(antes, '$')),
                 JSON_MERGE_PATCH(IF(JSON_VALID(p_pedido) AND JSON_TYPE(p_pedido) = 'OBJECT', p_pedido, '{}'),
                                  JSON_OBJECT('linhas', JSON_EXTRACT(depois, '$'))));
  COMMIT;
END//
CREATE TRIGGER `livro_caixa_sem_excluir` BEFORE DELETE ON `livro_caixa` FOR EACH ROW
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O livro de caixa não pode ser excluído.'//
CREATE TRIGGER `livro_caixa_sem_trocar` BEFORE UPDATE ON `livro_caixa` FOR EACH ROW
BEGIN
  IF NOT OLD.`cod_livro` <=> NEW.`cod_livro` THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O livro de caixa não pode ser trocado.';
  END IF;
END//
-- A transfer settled by headquarters stays as it was settled: only the
-- settlement mark itself may change (headquarters taking it back).
CREATE TRIGGER `repasse_antes_alterar` BEFORE UPDATE ON `repasse` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  IF OLD.`baixa` <=> '1' AND NOT (OLD.`cod_rep` <=> NEW.`cod_rep` AND OLD.`data` <=> NEW.`data`
      AND BINARY OLD.`user` <=> BINARY NEW.`user` AND BINARY OLD.`comprovante` <=> BINARY NEW.`comprovante`
      AND BINARY OLD.`mes_ref` <=> BINARY NEW.`mes_ref` AND OLD.`ano_ref` <=> NEW.`ano_ref`
      AND OLD.`enviado` <=> NEW.`enviado` AND OLD.`cod_anoRef` <=> NEW.`cod_anoRef` AND OLD.`valor` <=> NEW.`valor`
      AND OLD.`parcela` <=> NEW.`parcela`) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Repasse já baixado pela sede: não pode ser alterado.';
  END IF;
END;
END IF//
CREATE TRIGGER `repasse_antes_excluir` BEFORE DELETE ON `repasse` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  IF OLD.`baixa` <=> '1' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Repasse já baixado pela sede: não pode ser excluído.';
  END IF;
END;
END IF//
-- Transfers to headquarters are audited like the books: registered,
-- replaced, removed, settled.
CREATE TRIGGER `repasse_auditar_incluir` AFTER INSERT ON `repasse` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('repasse', NEW.`cod_rep`, 'INSERT', NULL, JSON_OBJECT('cod_rep', NEW.`cod_rep`, 'data', NEW.`data`, 'user', NEW.`user`, 'comprovante', IF(NEW.`comprovante` IS NULL, NULL, CONCAT('(arquivo de ', LENGTH(NEW.`comprovante`), ' bytes, md5 ', MD5(NEW.`comprovante`), ')')), 'mes_ref', NEW.`mes_ref`, 'ano_ref', NEW.`ano_ref`, 'baixa', NEW.`baixa`, 'enviado', NEW.`enviado`, 'cod_anoRef', NEW.`cod_anoRef`, 'valor', NEW.`valor`, 'parcela', NEW.`parcela`));
END IF//
CREATE TRIGGER `repasse_auditar_excluir` AFTER DELETE ON `repasse` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('repasse', OLD.`cod_rep`, 'DELETE', JSON_OBJECT('cod_rep', OLD.`cod_rep`, 'data', OLD.`data`, 'user', OLD.`user`, 'comprovante', IF(OLD.`comprovante` IS NULL, NULL, CONCAT('(arquivo de ', LENGTH(OLD.`comprovante`), ' bytes, md5 ', MD5(OLD.`comprovante`), ')')), 'mes_ref', OLD.`mes_ref`, 'ano_ref', OLD.`ano_ref`, 'baixa', OLD.`baixa`, 'enviado', OLD.`enviado`, 'cod_anoRef', OLD.`cod_anoRef`, 'valor', OLD.`valor`, 'parcela', OLD.`parcela`), NULL);
END IF//
CREATE TRIGGER `repasse_auditar_alterar` AFTER UPDATE ON `repasse` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE antes LONGTEXT DEFAULT JSON_OBJECT('cod_rep', OLD.`cod_rep`, 'data', OLD.`data`, 'user', OLD.`user`, 'comprovante', IF(OLD.`comprovante` IS NULL, NULL, CONCAT('(arquivo de ', LENGTH(OLD.`comprovante`), ' bytes, md5 ', MD5(OLD.`comprovante`), ')')), 'mes_ref', OLD.`mes_ref`, 'ano_ref', OLD.`ano_ref`, 'baixa', OLD.`baixa`, 'enviado', OLD.`enviado`, 'cod_anoRef', OLD.`cod_anoRef`, 'valor', OLD.`valor`, 'parcela', OLD.`parcela`);
  DECLARE depois LONGTEXT DEFAULT JSON_OBJECT('cod_rep', NEW.`cod_rep`, 'data', NEW.`data`, 'user', NEW.`user`, 'comprovante', IF(NEW.`comprovante` IS NULL, NULL, CONCAT('(arquivo de ', LENGTH(NEW.`comprovante`), ' bytes, md5 ', MD5(NEW.`comprovante`), ')')), 'mes_ref', NEW.`mes_ref`, 'ano_ref', NEW.`ano_ref`, 'baixa', NEW.`baixa`, 'enviado', NEW.`enviado`, 'cod_anoRef', NEW.`cod_anoRef`, 'valor', NEW.`valor`, 'parcela', NEW.`parcela`);
  IF NOT (BINARY antes <=> BINARY depois) THEN
    CALL `auditar`('repasse', NEW.`cod_rep`, 'UPDATE', antes, depois);
  END IF;
END;
END IF//
-- A class's offering is money counted in class: frozen once its month is
-- closed, and audited like the books.
CREATE TRIGGER `ebd_aula_antes_incluir` BEFORE INSERT ON `ebd_aula` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  IF NEW.`oferta` <> 0 THEN
    CALL `livro_trava`(fechado);
    IF NEW.`data` <= fechado THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: a oferta da classe nesse dia não pode mais ser lançada nem mudada.';
    END IF;
  END IF;
END;
END IF//
CREATE TRIGGER `ebd_aula_antes_alterar` BEFORE UPDATE ON `ebd_aula` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  IF NOT (OLD.`oferta` <=> NEW.`oferta` AND OLD.`data` <=> NEW.`data`) AND (OLD.`oferta` <> 0 OR NEW.`oferta` <> 0) THEN
    CALL `livro_trava`(fechado);
    IF OLD.`data` <= fechado OR NEW.`data` <= fechado THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: a oferta da classe nesse dia não pode mais ser lançada nem mudada.';
    END IF;
  END IF;
END;
END IF//
CREATE TRIGGER `ebd_aula_antes_excluir` BEFORE DELETE ON `ebd_aula` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  IF OLD.`oferta` <> 0 THEN
    CALL `livro_trava`(fechado);
    IF OLD.`data` <= fechado THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: a oferta da classe nesse dia não pode mais ser lançada nem mudada.';
    END IF;
  END IF;
END;
END IF//
CREATE TRIGGER `ebd_aula_auditar_incluir` AFTER INSERT ON `ebd_aula` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  IF NEW.`oferta` <> 0 THEN
    CALL `auditar`('ebd_aula', NEW.`cod_aula`, 'INSERT', NULL, JSON_OBJECT('cod_aula', NEW.`cod_aula`, 'cod_turma', NEW.`cod_turma`, 'data', NEW.`data`, 'oferta', NEW.`oferta`));
  END IF;
END;
END IF//
CREATE TRIGGER `ebd_aula_auditar_alterar` AFTER UPDATE ON `ebd_aula` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  IF NOT (OLD.`oferta` <=> NEW.`oferta` AND OLD.`data` <=> NEW.`data` AND OLD.`cod_turma` <=> NEW.`cod_turma`)
     AND (OLD.`oferta` <> 0 OR NEW.`oferta` <> 0) THEN
    CALL `auditar`('ebd_aula', NEW.`cod_aula`, 'UPDATE', JSON_OBJECT('cod_aula', OLD.`cod_aula`, 'cod_turma', OLD.`cod_turma`, 'data', OLD.`data`, 'oferta', OLD.`oferta`), JSON_OBJECT('cod_aula', NEW.`cod_aula`, 'cod_turma', NEW.`cod_turma`, 'data', NEW.`data`, 'oferta', NEW.`oferta`));
  END IF;
END;
END IF//
CREATE TRIGGER `ebd_aula_auditar_excluir` AFTER DELETE ON `ebd_aula` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  IF OLD.`oferta` <> 0 THEN
    CALL `auditar`('ebd_aula', OLD.`cod_aula`, 'DELETE', JSON_OBJECT('cod_aula', OLD.`cod_aula`, 'cod_turma', OLD.`cod_turma`, 'data', OLD.`data`, 'oferta', OLD.`oferta`), NULL);
  END IF;
END;
END IF//
CREATE TRIGGER `auditoria_sem_alterar` BEFORE UPDATE ON `auditoria` FOR EACH ROW
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A auditoria não pode ser alterada nem excluída.'//
CREATE TRIGGER `auditoria_sem_excluir` BEFORE DELETE ON `auditoria` FOR EACH ROW
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A auditoria não pode ser alterada nem excluída.'//
-- Closing rows: one per month, each later than the one before, never changed;
-- reopening deletes them from the latest back.
CREATE TRIGGER `balancetesmensais_antes_incluir` BEFORE INSERT ON `balancetesmensais` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF NEW.`mes` IS NULL OR NEW.`ano` IS NULL OR NEW.`mes` NOT BETWEEN 1 AND 12 OR NEW.`ano` NOT BETWEEN 1900 AND 9999
     OR NOT NEW.`dtRef` <=> MAKEDATE(NEW.`ano`, 1) + INTERVAL (NEW.`mes` - 1) MONTH THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Fechamento com mês, ano e data de referência que não combinam.';
  END IF;
  IF NEW.`dtRef` <= fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Só se fecha um mês posterior ao último mês fechado.';
  END IF;
  IF LAST_DAY(NEW.`dtRef`) >= DATE(SYSDATE()) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Um mês só se fecha depois do seu último dia.';
  END IF;
END;
END IF//
CREATE TRIGGER `balancetesmensais_antes_alterar` BEFORE UPDATE ON `balancetesmensais` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O fechamento de um mês não se altera: reabra o mês e feche-o de novo.';
END IF//
CREATE TRIGGER `balancetesmensais_antes_excluir` BEFORE DELETE ON `balancetesmensais` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF NOT LAST_DAY(OLD.`dtRef`) <=> fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Só o último mês fechado pode ser reaberto: reabra os meses do último para trás.';
  END IF;
END;
END IF//
CREATE TRIGGER `balancetesmensais_auditar_incluir` AFTER INSERT ON `balancetesmensais` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('balancetesmensais', NEW.`codBalMen`, 'INSERT', NULL, JSON_MERGE_PATCH(JSON_OBJECT('codBalMen', NEW.`codBalMen`, 'mes', NEW.`mes`, 'ano', NEW.`ano`, 'receita', NEW.`receita`, 'despesa', NEW.`despesa`, 'saldo', NEW.`saldo`, 'dtRef', NEW.`dtRef`, 'MEAN', NEW.`MEAN`, 'MEAR', NEW.`MEAR`, 'saldoAnterior', NEW.`saldoAnterior`), `movimento_do_mes`(NEW.`dtRef`)));
END IF//
CREATE TRIGGER `balancetesmensais_auditar_excluir` AFTER DELETE ON `balancetesmensais` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('balancetesmensais', OLD.`codBalMen`, 'DELETE', JSON_MERGE_PATCH(JSON_OBJECT('codBalMen', OLD.`codBalMen`, 'mes', OLD.`mes`, 'ano', OLD.`ano`, 'receita', OLD.`receita`, 'despesa', OLD.`despesa`, 'saldo', OLD.`saldo`, 'dtRef', OLD.`dtRef`, 'MEAN', OLD.`MEAN`, 'MEAR', OLD.`MEAR`, 'saldoAnterior', OLD.`saldoAnterior`), `movimento_do_mes`(OLD.`dtRef`)), NULL);
END IF//
-- The detail of a closing row: written with it, for the latest closed month, never changed.
CREATE TRIGGER `balancete_conta_antes_incluir` BEFORE INSERT ON `balancete_conta` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF NOT (SELECT LAST_DAY(`dtRef`) FROM `balancetesmensais` WHERE `codBalMen` = NEW.`codBalMen`) <=> fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O detalhe de um fechamento é gravado com ele, no último mês fechado.';
  END IF;
  IF NOT NEW.`saldo` <=> NEW.`saldo_anterior` + NEW.`receita` - NEW.`despesa` + NEW.`entradas` - NEW.`saidas` THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Detalhe de fechamento cujo saldo não é o anterior mais receitas menos despesas.';
  END IF;
END;
END IF//
CREATE TRIGGER `balancete_conta_antes_alterar` BEFORE UPDATE ON `balancete_conta` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O fechamento de um mês não se altera: reabra o mês e feche-o de novo.';
END IF//
CREATE TRIGGER `balancete_conta_antes_excluir` BEFORE DELETE ON `balancete_conta` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O detalhe de um fechamento sai com ele, na reabertura do mês.';
END IF//
CREATE TRIGGER `balancete_fundo_antes_incluir` BEFORE INSERT ON `balancete_fundo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF NOT (SELECT LAST_DAY(`dtRef`) FROM `balancetesmensais` WHERE `codBalMen` = NEW.`codBalMen`) <=> fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O detalhe de um fechamento é gravado com ele, no último mês fechado.';
  END IF;
  IF NOT NEW.`saldo` <=> NEW.`saldo_anterior` + NEW.`receita` - NEW.`despesa` THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Detalhe de fechamento cujo saldo não é o anterior mais receitas menos despesas.';
  END IF;
END;
END IF//
CREATE TRIGGER `balancete_fundo_antes_alterar` BEFORE UPDATE ON `balancete_fundo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O fechamento de um mês não se altera: reabra o mês e feche-o de novo.';
END IF//
CREATE TRIGGER `balancete_fundo_antes_excluir` BEFORE DELETE ON `balancete_fundo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O detalhe de um fechamento sai com ele, na reabertura do mês.';
END IF//
-- Accounts and funds: an opening balance of a closed month is part of it.
CREATE TRIGGER `conta_antes_incluir` BEFORE INSERT ON `conta` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  CALL `confere_saldo_inicial`(NULL, NULL, NEW.`saldo_inicial`, NEW.`data_inicial`, fechado);
END;
END IF//
CREATE TRIGGER `conta_antes_alterar` BEFORE UPDATE ON `conta` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  IF NOT (OLD.`saldo_inicial` <=> NEW.`saldo_inicial` AND OLD.`data_inicial` <=> NEW.`data_inicial` AND OLD.`cod_conta` <=> NEW.`cod_conta`) THEN
    CALL `livro_trava`(fechado);
    CALL `confere_saldo_inicial`(OLD.`saldo_inicial`, OLD.`data_inicial`, NEW.`saldo_inicial`, NEW.`data_inicial`, fechado);
  END IF;
END;
END IF//
CREATE TRIGGER `conta_antes_excluir` BEFORE DELETE ON `conta` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  CALL `confere_saldo_inicial`(OLD.`saldo_inicial`, OLD.`data_inicial`, NULL, NULL, fechado);
END;
END IF//
CREATE TRIGGER `conta_auditar_incluir` AFTER INSERT ON `conta` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('conta', NEW.`cod_conta`, 'INSERT', NULL, JSON_OBJECT('cod_conta', NEW.`cod_conta`, 'nome', NEW.`nome`, 'tipo', NEW.`tipo`, 'banco', NEW.`banco`, 'agencia', NEW.`agencia`, 'numero', NEW.`numero`, 'chave_pix', NEW.`chave_pix`, 'saldo_inicial', NEW.`saldo_inicial`, 'data_inicial', NEW.`data_inicial`, 'ativa', NEW.`ativa`));
END IF//
CREATE TRIGGER `conta_auditar_excluir` AFTER DELETE ON `conta` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('conta', OLD.`cod_conta`, 'DELETE', JSON_OBJECT('cod_conta', OLD.`cod_conta`, 'nome', OLD.`nome`, 'tipo', OLD.`tipo`, 'banco', OLD.`banco`, 'agencia', OLD.`agencia`, 'numero', OLD.`numero`, 'chave_pix', OLD.`chave_pix`, 'saldo_inicial', OLD.`saldo_inicial`, 'data_inicial', OLD.`data_inicial`, 'ativa', OLD.`ativa`), NULL);
END IF//
CREATE TRIGGER `conta_auditar_alterar` AFTER UPDATE ON `conta` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE antes, depois LONGTEXT DEFAULT '{}';
  IF NOT (BINARY OLD.`nome` <=> BINARY NEW.`nome`) THEN
    SET antes = JSON_INSERT(antes, '$.nome', OLD.`nome`), depois = JSON_INSERT(depois, '$.nome', NEW.`nome`);
  END IF;
  IF NOT (BINARY OLD.`tipo` <=> BINARY NEW.`tipo`) THEN
    SET antes = JSON_INSERT(antes, '$.tipo', OLD.`tipo`), depois = JSON_INSERT(depois, '$.tipo', NEW.`tipo`);
  END IF;
  IF NOT (BINARY OLD.`banco` <=> BINARY NEW.`banco`) THEN
    SET antes = JSON_INSERT(antes, '$.banco', OLD.`banco`), depois = JSON_INSERT(depois, '$.banco', NEW.`banco`);
  END IF;
  IF NOT (BINARY OLD.`agencia` <=> BINARY NEW.`agencia`) THEN
    SET antes = JSON_INSERT(antes, '$.agencia', OLD.`agencia`), depois = JSON_INSERT(depois, '$.agencia', NEW.`agencia`);
  END IF;
  IF NOT (BINARY OLD.`numero` <=> BINARY NEW.`numero`) THEN
    SET antes = JSON_INSERT(antes, '$.numero', OLD.`numero`), depois = JSON_INSERT(depois, '$.numero', NEW.`numero`);
  END IF;
  IF NOT (BINARY OLD.`chave_pix` <=> BINARY NEW.`chave_pix`) THEN
    SET antes = JSON_INSERT(antes, '$.chave_pix', OLD.`chave_pix`), depois = JSON_INSERT(depois, '$.chave_pix', NEW.`chave_pix`);
  END IF;
  IF NOT (OLD.`saldo_inicial` <=> NEW.`saldo_inicial`) THEN
    SET antes = JSON_INSERT(antes, '$.saldo_inicial', OLD.`saldo_inicial`), depois = JSON_INSERT(depois, '$.saldo_inicial', NEW.`saldo_inicial`);
  END IF;
  IF NOT (OLD.`data_inicial` <=> NEW.`data_inicial`) THEN
    SET antes = JSON_INSERT(antes, '$.data_inicial', OLD.`data_inicial`), depois = JSON_INSERT(depois, '$.data_inicial', NEW.`data_inicial`);
  END IF;
  IF NOT (OLD.`ativa` <=> NEW.`ativa`) THEN
    SET antes = JSON_INSERT(antes, '$.ativa', OLD.`ativa`), depois = JSON_INSERT(depois, '$.ativa', NEW.`ativa`);
  END IF;
  IF antes <> '{}' THEN
    CALL `auditar`('conta', NEW.`cod_conta`, 'UPDATE', antes, depois);
  END IF;
END;
END IF//
CREATE TRIGGER `fundo_antes_incluir` BEFORE INSERT ON `fundo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  CALL `confere_saldo_inicial`(NULL, NULL, NEW.`saldo_inicial`, NEW.`data_inicial`, fechado);
END;
END IF//
CREATE TRIGGER `fundo_antes_alterar` BEFORE UPDATE ON `fundo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  IF NOT (OLD.`saldo_inicial` <=> NEW.`saldo_inicial` AND OLD.`data_inicial` <=> NEW.`data_inicial` AND OLD.`cod_fundo` <=> NEW.`cod_fundo`) THEN
    CALL `livro_trava`(fechado);
    CALL `confere_saldo_inicial`(OLD.`saldo_inicial`, OLD.`data_inicial`, NEW.`saldo_inicial`, NEW.`data_inicial`, fechado);
  END IF;
END;
END IF//
CREATE TRIGGER `fundo_antes_excluir` BEFORE DELETE ON `fundo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  IF OLD.`cod_fundo` = 1 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'O fundo Geral não se exclui: ele guarda o que não é de outro fundo.';
  END IF;
  CALL `livro_trava`(fechado);
  CALL `confere_saldo_inicial`(OLD.`saldo_inicial`, OLD.`data_inicial`, NULL, NULL, fechado);
END;
END IF//
CREATE TRIGGER `fundo_auditar_incluir` AFTER INSERT ON `fundo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('fundo', NEW.`cod_fundo`, 'INSERT', NULL, JSON_OBJECT('cod_fundo', NEW.`cod_fundo`, 'nome', NEW.`nome`, 'repassa', NEW.`repassa`, 'saldo_inicial', NEW.`saldo_inicial`, 'data_inicial', NEW.`data_inicial`, 'ativo', NEW.`ativo`));
END IF//
CREATE TRIGGER `fundo_auditar_excluir` AFTER DELETE ON `fundo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('fundo', OLD.`cod_fundo`, 'DELETE', JSON_OBJECT('cod_fundo', OLD.`cod_fundo`, 'nome', OLD.`nome`, 'repassa', OLD.`repassa`, 'saldo_inicial', OLD.`saldo_inicial`, 'data_inicial', OLD.`data_inicial`, 'ativo', OLD.`ativo`), NULL);
END IF//
CREATE TRIGGER `fundo_auditar_alterar` AFTER UPDATE ON `fundo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE antes, depois LONGTEXT DEFAULT '{}';
  IF NOT (BINARY OLD.`nome` <=> BINARY NEW.`nome`) THEN
    SET antes = JSON_INSERT(antes, '$.nome', OLD.`nome`), depois = JSON_INSERT(depois, '$.nome', NEW.`nome`);
  END IF;
  IF NOT (OLD.`repassa` <=> NEW.`repassa`) THEN
    SET antes = JSON_INSERT(antes, '$.repassa', OLD.`repassa`), depois = JSON_INSERT(depois, '$.repassa', NEW.`repassa`);
  END IF;
  IF NOT (OLD.`saldo_inicial` <=> NEW.`saldo_inicial`) THEN
    SET antes = JSON_INSERT(antes, '$.saldo_inicial', OLD.`saldo_inicial`), depois = JSON_INSERT(depois, '$.saldo_inicial', NEW.`saldo_inicial`);
  END IF;
  IF NOT (OLD.`data_inicial` <=> NEW.`data_inicial`) THEN
    SET antes = JSON_INSERT(antes, '$.data_inicial', OLD.`data_inicial`), depois = JSON_INSERT(depois, '$.data_inicial', NEW.`data_inicial`);
  END IF;
  IF NOT (OLD.`ativo` <=> NEW.`ativo`) THEN
    SET antes = JSON_INSERT(antes, '$.ativo', OLD.`ativo`), depois = JSON_INSERT(depois, '$.ativo', NEW.`ativo`);
  END IF;
  IF antes <> '{}' THEN
    CALL `auditar`('fundo', NEW.`cod_fundo`, 'UPDATE', antes, depois);
  END IF;
END;
END IF//
-- Transfers between accounts: guarded as the entries are.
CREATE TRIGGER `transferencia_antes_incluir` BEFORE INSERT ON `transferencia` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  CALL `confere_transferencia`(NEW.`data`, NEW.`valor`, NEW.`conta_origem`, NEW.`conta_destino`, fechado);
  IF NOT BINARY NEW.`sit` <=> BINARY 'A' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento novo entra aberto (situação A): só o fechamento do mês marca F.';
  END IF;
END;
END IF//
CREATE TRIGGER `transferencia_antes_alterar` BEFORE UPDATE ON `transferencia` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF NOT (OLD.`cod_transf` <=> NEW.`cod_transf` AND OLD.`data` <=> NEW.`data` AND OLD.`conta_origem` <=> NEW.`conta_origem` AND OLD.`conta_destino` <=> NEW.`conta_destino` AND OLD.`valor` <=> NEW.`valor` AND BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao`) THEN
    IF OLD.`data` <= fechado THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
    END IF;
    CALL `confere_transferencia`(NEW.`data`, NEW.`valor`, NEW.`conta_origem`, NEW.`conta_destino`, fechado);
    IF NOT BINARY NEW.`sit` <=> BINARY 'A' THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Situação em desacordo com os meses fechados: só o fechamento marca F e só a reabertura marca A.';
    END IF;
  ELSEIF NOT (BINARY OLD.`sit` <=> BINARY NEW.`sit`) THEN
    IF NOT ((BINARY NEW.`sit` = 'F' AND NEW.`data` <= fechado) OR (BINARY NEW.`sit` = 'A' AND (fechado IS NULL OR NEW.`data` > fechado))) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Situação em desacordo com os meses fechados: só o fechamento marca F e só a reabertura marca A.';
    END IF;
  END IF;
END;
END IF//
CREATE TRIGGER `transferencia_antes_excluir` BEFORE DELETE ON `transferencia` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF OLD.`data` <= fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END;
END IF//
-- The reason a month closed unreconciled is written by its close, with the
-- closing row, and stays as it was written until the month is reopened.
CREATE TRIGGER `balancete_ressalva_antes_incluir` BEFORE INSERT ON `balancete_ressalva` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF NOT (SELECT LAST_DAY(`dtRef`) FROM `balancetesmensais` WHERE `codBalMen` = NEW.`codBalMen`) <=> fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A ressalva de um fechamento é gravada com ele, no último mês fechado.';
  END IF;
END;
END IF//
CREATE TRIGGER `balancete_ressalva_antes_alterar` BEFORE UPDATE ON `balancete_ressalva` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A ressalva de um fechamento não se altera.';
END IF//
CREATE TRIGGER `balancete_ressalva_antes_excluir` BEFORE DELETE ON `balancete_ressalva` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A ressalva de um fechamento sai com ele, na reabertura do mês.';
END IF//
-- A month closed without its bank reconciled: the reason, in the trail.
CREATE TRIGGER `balancete_ressalva_auditar_incluir` AFTER INSERT ON `balancete_ressalva` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('balancete_ressalva', NEW.`codBalMen`, 'INSERT', NULL, JSON_OBJECT('codBalMen', NEW.`codBalMen`, 'cod_conta', NEW.`cod_conta`, 'motivo', NEW.`motivo`));
END IF//
-- A statement brought in, as it was brought (its lines became entries, each
-- audited on its own).
CREATE TRIGGER `extrato_auditar_incluir` AFTER INSERT ON `extrato` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('extrato', NEW.`cod_extrato`, 'INSERT', NULL, JSON_OBJECT('cod_extrato', NEW.`cod_extrato`, 'cod_conta', NEW.`cod_conta`, 'arquivo', NEW.`arquivo`, 'formato', NEW.`formato`, 'inicio', NEW.`inicio`, 'fim', NEW.`fim`, 'saldo_inicial', NEW.`saldo_inicial`, 'saldo_final', NEW.`saldo_final`, 'lote', NEW.`lote`));
END IF//
-- An import of members, and each accounted reading of a member's data.
CREATE TRIGGER `importacao_auditar_incluir` AFTER INSERT ON `importacao` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('importacao', NEW.`cod_importacao`, 'INSERT', NULL, JSON_OBJECT('cod_importacao', NEW.`cod_importacao`, 'origem', NEW.`origem`, 'arquivo', NEW.`arquivo`, 'importados', NEW.`importados`, 'atualizados', NEW.`atualizados`, 'lote', NEW.`lote`));
END IF//
CREATE TRIGGER `acesso_membro_auditar_incluir` AFTER INSERT ON `acesso_membro` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('acesso_membro', NEW.`cod_mem`, 'INSERT', NULL, JSON_OBJECT('cod_acesso', NEW.`cod_acesso`, 'cod_mem', NEW.`cod_mem`, 'motivo', NEW.`motivo`, 'detalhe', NEW.`detalhe`));
END IF//
CREATE TRIGGER `transferencia_auditar_incluir` AFTER INSERT ON `transferencia` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('transferencia', NEW.`cod_transf`, 'INSERT', NULL, JSON_OBJECT('cod_transf', NEW.`cod_transf`, 'data', NEW.`data`, 'conta_origem', NEW.`conta_origem`, 'conta_destino', NEW.`conta_destino`, 'valor', NEW.`valor`, 'descriminacao', NEW.`descriminacao`, 'sit', NEW.`sit`));
END IF//
CREATE TRIGGER `transferencia_auditar_excluir` AFTER DELETE ON `transferencia` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('transferencia', OLD.`cod_transf`, 'DELETE', JSON_OBJECT('cod_transf', OLD.`cod_transf`, 'data', OLD.`data`, 'conta_origem', OLD.`conta_origem`, 'conta_destino', OLD.`conta_destino`, 'valor', OLD.`valor`, 'descriminacao', OLD.`descriminacao`, 'sit', OLD.`sit`), NULL);
END IF//
CREATE TRIGGER `transferencia_auditar_alterar` AFTER UPDATE ON `transferencia` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE antes, depois LONGTEXT DEFAULT '{}';
  IF NOT (OLD.`data` <=> NEW.`data`) THEN
    SET antes = JSON_INSERT(antes, '$.data', OLD.`data`), depois = JSON_INSERT(depois, '$.data', NEW.`data`);
  END IF;
  IF NOT (OLD.`conta_origem` <=> NEW.`conta_origem`) THEN
    SET antes = JSON_INSERT(antes, '$.conta_origem', OLD.`conta_origem`), depois = JSON_INSERT(depois, '$.conta_origem', NEW.`conta_origem`);
  END IF;
  IF NOT (OLD.`conta_destino` <=> NEW.`conta_destino`) THEN
    SET antes = JSON_INSERT(antes, '$.conta_destino', OLD.`conta_destino`), depois = JSON_INSERT(depois, '$.conta_destino', NEW.`conta_destino`);
  END IF;
  IF NOT (OLD.`valor` <=> NEW.`valor`) THEN
    SET antes = JSON_INSERT(antes, '$.valor', OLD.`valor`), depois = JSON_INSERT(depois, '$.valor', NEW.`valor`);
  END IF;
  IF NOT (BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao`) THEN
    SET antes = JSON_INSERT(antes, '$.descriminacao', OLD.`descriminacao`), depois = JSON_INSERT(depois, '$.descriminacao', NEW.`descriminacao`);
  END IF;
  IF NOT (BINARY OLD.`sit` <=> BINARY NEW.`sit`) THEN
    SET antes = JSON_INSERT(antes, '$.sit', OLD.`sit`), depois = JSON_INSERT(depois, '$.sit', NEW.`sit`);
  END IF;
  IF antes <> '{}' THEN
    CALL `auditar`('transferencia', NEW.`cod_transf`, 'UPDATE', antes, depois);
  END IF;
END;
END IF//
-- Entries: a date always; nothing on or before the closed day added, changed
-- or removed (text compared byte for byte); amounts in whole cents; "F" only
-- by closing, "A" only by reopening.
CREATE TRIGGER `dizimo_antes_incluir` BEFORE INSERT ON `dizimo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  -- Unsaid: in cash, into the method's own account (else the cash box), for the general fund.
  SET NEW.`cod_forma` = COALESCE(NEW.`cod_forma`, 1), NEW.`cod_fundo` = COALESCE(NEW.`cod_fundo`, 1);
  SET NEW.`cod_conta` = COALESCE(NEW.`cod_conta`, (SELECT `cod_conta` FROM `forma_pagamento` WHERE `cod_forma` = NEW.`cod_forma`), 1);
  IF NEW.`data` IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento sem data: informe a data do lançamento.';
  END IF;
  IF NEW.`data` <= fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
  IF ABS(NEW.`receita` * 100 - ROUND(NEW.`receita` * 100)) > 0.001 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (receita) com mais de duas casas decimais: informe reais e centavos.';
  END IF;
  IF ABS(NEW.`despesa` * 100 - ROUND(NEW.`despesa` * 100)) > 0.001 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (despesa) com mais de duas casas decimais: informe reais e centavos.';
  END IF;
  CALL `confere_lancamento`('dizimo', NEW.`cod_diz`, NEW.`data`, NEW.`receita`, NEW.`despesa`, NEW.`estorno_de`, NEW.`cod_conta`, NEW.`cod_fundo`);
  IF NOT BINARY NEW.`sit` <=> BINARY 'A' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento novo entra aberto (situação A): só o fechamento do mês marca F.';
  END IF;
END;
END IF//
CREATE TRIGGER `dizimo_antes_alterar` BEFORE UPDATE ON `dizimo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  SET NEW.`cod_forma` = COALESCE(NEW.`cod_forma`, OLD.`cod_forma`), NEW.`cod_fundo` = COALESCE(NEW.`cod_fundo`, OLD.`cod_fundo`),
      NEW.`cod_conta` = COALESCE(NEW.`cod_conta`, OLD.`cod_conta`);
  IF NEW.`data` IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento sem data: informe a data do lançamento.';
  END IF;
  IF NOT (OLD.`cod_diz` <=> NEW.`cod_diz` AND OLD.`data` <=> NEW.`data` AND BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao` AND OLD.`receita` <=> NEW.`receita` AND OLD.`despesa` <=> NEW.`despesa` AND OLD.`saldo` <=> NEW.`saldo` AND OLD.`cod_mem` <=> NEW.`cod_mem` AND OLD.`cod_conta` <=> NEW.`cod_conta` AND OLD.`cod_forma` <=> NEW.`cod_forma` AND OLD.`cod_fundo` <=> NEW.`cod_fundo` AND OLD.`estorno_de` <=> NEW.`estorno_de`) THEN
    IF OLD.`data` <= fechado OR NEW.`data` <= fechado THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
    END IF;
    IF NOT (OLD.`receita` <=> NEW.`receita`) AND ABS(NEW.`receita` * 100 - ROUND(NEW.`receita` * 100)) > 0.001 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (receita) com mais de duas casas decimais: informe reais e centavos.';
    END IF;
    IF NOT (OLD.`despesa` <=> NEW.`despesa`) AND ABS(NEW.`despesa` * 100 - ROUND(NEW.`despesa` * 100)) > 0.001 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (despesa) com mais de duas casas decimais: informe reais e centavos.';
    END IF;
    CALL `confere_lancamento`('dizimo', NEW.`cod_diz`, NEW.`data`, NEW.`receita`, NEW.`despesa`, NEW.`estorno_de`, NEW.`cod_conta`, NEW.`cod_fundo`);
    IF NOT BINARY NEW.`sit` <=> BINARY 'A' THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Situação em desacordo com os meses fechados: só o fechamento marca F e só a reabertura marca A.';
    END IF;
  ELSEIF NOT (BINARY OLD.`sit` <=> BINARY NEW.`sit`) THEN
    IF NOT ((BINARY NEW.`sit` = 'F' AND NEW.`data` <= fechado) OR (BINARY NEW.`sit` = 'A' AND (fechado IS NULL OR NEW.`data` > fechado))) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Situação em desacordo com os meses fechados: só o fechamento marca F e só a reabertura marca A.';
    END IF;
  END IF;
END;
END IF//
CREATE TRIGGER `dizimo_antes_excluir` BEFORE DELETE ON `dizimo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF OLD.`data` <= fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END;
END IF//
CREATE TRIGGER `dizimo_auditar_incluir` AFTER INSERT ON `dizimo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('dizimo', NEW.`cod_diz`, 'INSERT', NULL, JSON_OBJECT('cod_diz', NEW.`cod_diz`, 'data', NEW.`data`, 'descriminacao', NEW.`descriminacao`, 'receita', NEW.`receita`, 'despesa', NEW.`despesa`, 'saldo', NEW.`saldo`, 'cod_mem', NEW.`cod_mem`, 'sit', NEW.`sit`, 'cod_conta', NEW.`cod_conta`, 'cod_forma', NEW.`cod_forma`, 'cod_fundo', NEW.`cod_fundo`, 'estorno_de', NEW.`estorno_de`));
END IF//
CREATE TRIGGER `dizimo_auditar_excluir` AFTER DELETE ON `dizimo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('dizimo', OLD.`cod_diz`, 'DELETE', JSON_OBJECT('cod_diz', OLD.`cod_diz`, 'data', OLD.`data`, 'descriminacao', OLD.`descriminacao`, 'receita', OLD.`receita`, 'despesa', OLD.`despesa`, 'saldo', OLD.`saldo`, 'cod_mem', OLD.`cod_mem`, 'sit', OLD.`sit`, 'cod_conta', OLD.`cod_conta`, 'cod_forma', OLD.`cod_forma`, 'cod_fundo', OLD.`cod_fundo`, 'estorno_de', OLD.`estorno_de`), NULL);
END IF//
CREATE TRIGGER `dizimo_auditar_alterar` AFTER UPDATE ON `dizimo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE antes, depois LONGTEXT DEFAULT '{}';
  IF NOT (OLD.`cod_diz` <=> NEW.`cod_diz`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_diz', OLD.`cod_diz`), depois = JSON_INSERT(depois, '$.cod_diz', NEW.`cod_diz`);
  END IF;
  IF NOT (OLD.`data` <=> NEW.`data`) THEN
    SET antes = JSON_INSERT(antes, '$.data', OLD.`data`), depois = JSON_INSERT(depois, '$.data', NEW.`data`);
  END IF;
  IF NOT (BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao`) THEN
    SET antes = JSON_INSERT(antes, '$.descriminacao', OLD.`descriminacao`), depois = JSON_INSERT(depois, '$.descriminacao', NEW.`descriminacao`);
  END IF;
  IF NOT (OLD.`receita` <=> NEW.`receita`) THEN
    SET antes = JSON_INSERT(antes, '$.receita', OLD.`receita`), depois = JSON_INSERT(depois, '$.receita', NEW.`receita`);
  END IF;
  IF NOT (OLD.`despesa` <=> NEW.`despesa`) THEN
    SET antes = JSON_INSERT(antes, '$.despesa', OLD.`despesa`), depois = JSON_INSERT(depois, '$.despesa', NEW.`despesa`);
  END IF;
  IF NOT (OLD.`saldo` <=> NEW.`saldo`) THEN
    SET antes = JSON_INSERT(antes, '$.saldo', OLD.`saldo`), depois = JSON_INSERT(depois, '$.saldo', NEW.`saldo`);
  END IF;
  IF NOT (OLD.`cod_mem` <=> NEW.`cod_mem`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_mem', OLD.`cod_mem`), depois = JSON_INSERT(depois, '$.cod_mem', NEW.`cod_mem`);
  END IF;
  IF NOT (OLD.`cod_conta` <=> NEW.`cod_conta`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_conta', OLD.`cod_conta`), depois = JSON_INSERT(depois, '$.cod_conta', NEW.`cod_conta`);
  END IF;
  IF NOT (OLD.`cod_forma` <=> NEW.`cod_forma`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_forma', OLD.`cod_forma`), depois = JSON_INSERT(depois, '$.cod_forma', NEW.`cod_forma`);
  END IF;
  IF NOT (OLD.`cod_fundo` <=> NEW.`cod_fundo`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_fundo', OLD.`cod_fundo`), depois = JSON_INSERT(depois, '$.cod_fundo', NEW.`cod_fundo`);
  END IF;
  IF NOT (OLD.`estorno_de` <=> NEW.`estorno_de`) THEN
    SET antes = JSON_INSERT(antes, '$.estorno_de', OLD.`estorno_de`), depois = JSON_INSERT(depois, '$.estorno_de', NEW.`estorno_de`);
  END IF;
  -- The mark alone is a close or a reopening: audited once, by its closing row.
  IF antes <> '{}' THEN
    IF NOT (BINARY OLD.`sit` <=> BINARY NEW.`sit`) THEN
      SET antes = JSON_INSERT(antes, '$.sit', OLD.`sit`), depois = JSON_INSERT(depois, '$.sit', NEW.`sit`);
    END IF;
    CALL `auditar`('dizimo', NEW.`cod_diz`, 'UPDATE', antes, depois);
  END IF;
END;
END IF//
CREATE TRIGGER `ofertas_antes_incluir` BEFORE INSERT ON `ofertas` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  -- Unsaid: in cash, into the method's own account (else the cash box), for the general fund.
  SET NEW.`cod_forma` = COALESCE(NEW.`cod_forma`, 1), NEW.`cod_fundo` = COALESCE(NEW.`cod_fundo`, 1);
  SET NEW.`cod_conta` = COALESCE(NEW.`cod_conta`, (SELECT `cod_conta` FROM `forma_pagamento` WHERE `cod_forma` = NEW.`cod_forma`), 1);
  IF NEW.`data` IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento sem data: informe a data do lançamento.';
  END IF;
  IF NEW.`data` <= fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
  IF ABS(NEW.`receita` * 100 - ROUND(NEW.`receita` * 100)) > 0.001 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (receita) com mais de duas casas decimais: informe reais e centavos.';
  END IF;
  IF ABS(NEW.`despesa` * 100 - ROUND(NEW.`despesa` * 100)) > 0.001 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (despesa) com mais de duas casas decimais: informe reais e centavos.';
  END IF;
  CALL `confere_lancamento`('ofertas', NEW.`cod_oferta`, NEW.`data`, NEW.`receita`, NEW.`despesa`, NEW.`estorno_de`, NEW.`cod_conta`, NEW.`cod_fundo`);
  IF NOT BINARY NEW.`sit` <=> BINARY 'A' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento novo entra aberto (situação A): só o fechamento do mês marca F.';
  END IF;
END;
END IF//
CREATE TRIGGER `ofertas_antes_alterar` BEFORE UPDATE ON `ofertas` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  SET NEW.`cod_forma` = COALESCE(NEW.`cod_forma`, OLD.`cod_forma`), NEW.`cod_fundo` = COALESCE(NEW.`cod_fundo`, OLD.`cod_fundo`),
      NEW.`cod_conta` = COALESCE(NEW.`cod_conta`, OLD.`cod_conta`);
  IF NEW.`data` IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento sem data: informe a data do lançamento.';
  END IF;
  IF NOT (OLD.`cod_oferta` <=> NEW.`cod_oferta` AND OLD.`data` <=> NEW.`data` AND BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao` AND OLD.`receita` <=> NEW.`receita` AND OLD.`despesa` <=> NEW.`despesa` AND OLD.`saldo` <=> NEW.`saldo` AND BINARY OLD.`culto` <=> BINARY NEW.`culto` AND OLD.`cod_conta` <=> NEW.`cod_conta` AND OLD.`cod_forma` <=> NEW.`cod_forma` AND OLD.`cod_fundo` <=> NEW.`cod_fundo` AND OLD.`estorno_de` <=> NEW.`estorno_de`) THEN
    IF OLD.`data` <= fechado OR NEW.`data` <= fechado THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
    END IF;
    IF NOT (OLD.`receita` <=> NEW.`receita`) AND ABS(NEW.`receita` * 100 - ROUND(NEW.`receita` * 100)) > 0.001 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (receita) com mais de duas casas decimais: informe reais e centavos.';
    END IF;
    IF NOT (OLD.`despesa` <=> NEW.`despesa`) AND ABS(NEW.`despesa` * 100 - ROUND(NEW.`despesa` * 100)) > 0.001 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (despesa) com mais de duas casas decimais: informe reais e centavos.';
    END IF;
    CALL `confere_lancamento`('ofertas', NEW.`cod_oferta`, NEW.`data`, NEW.`receita`, NEW.`despesa`, NEW.`estorno_de`, NEW.`cod_conta`, NEW.`cod_fundo`);
    IF NOT BINARY NEW.`sit` <=> BINARY 'A' THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Situação em desacordo com os meses fechados: só o fechamento marca F e só a reabertura marca A.';
    END IF;
  ELSEIF NOT (BINARY OLD.`sit` <=> BINARY NEW.`sit`) THEN
    IF NOT ((BINARY NEW.`sit` = 'F' AND NEW.`data` <= fechado) OR (BINARY NEW.`sit` = 'A' AND (fechado IS NULL OR NEW.`data` > fechado))) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Situação em desacordo com os meses fechados: só o fechamento marca F e só a reabertura marca A.';
    END IF;
  END IF;
END;
END IF//
CREATE TRIGGER `ofertas_antes_excluir` BEFORE DELETE ON `ofertas` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF OLD.`data` <= fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END;
END IF//
CREATE TRIGGER `ofertas_auditar_incluir` AFTER INSERT ON `ofertas` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('ofertas', NEW.`cod_oferta`, 'INSERT', NULL, JSON_OBJECT('cod_oferta', NEW.`cod_oferta`, 'data', NEW.`data`, 'descriminacao', NEW.`descriminacao`, 'receita', NEW.`receita`, 'despesa', NEW.`despesa`, 'saldo', NEW.`saldo`, 'culto', NEW.`culto`, 'sit', NEW.`sit`, 'cod_conta', NEW.`cod_conta`, 'cod_forma', NEW.`cod_forma`, 'cod_fundo', NEW.`cod_fundo`, 'estorno_de', NEW.`estorno_de`));
END IF//
CREATE TRIGGER `ofertas_auditar_excluir` AFTER DELETE ON `ofertas` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('ofertas', OLD.`cod_oferta`, 'DELETE', JSON_OBJECT('cod_oferta', OLD.`cod_oferta`, 'data', OLD.`data`, 'descriminacao', OLD.`descriminacao`, 'receita', OLD.`receita`, 'despesa', OLD.`despesa`, 'saldo', OLD.`saldo`, 'culto', OLD.`culto`, 'sit', OLD.`sit`, 'cod_conta', OLD.`cod_conta`, 'cod_forma', OLD.`cod_forma`, 'cod_fundo', OLD.`cod_fundo`, 'estorno_de', OLD.`estorno_de`), NULL);
END IF//
CREATE TRIGGER `ofertas_auditar_alterar` AFTER UPDATE ON `ofertas` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE antes, depois LONGTEXT DEFAULT '{}';
  IF NOT (OLD.`cod_oferta` <=> NEW.`cod_oferta`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_oferta', OLD.`cod_oferta`), depois = JSON_INSERT(depois, '$.cod_oferta', NEW.`cod_oferta`);
  END IF;
  IF NOT (OLD.`data` <=> NEW.`data`) THEN
    SET antes = JSON_INSERT(antes, '$.data', OLD.`data`), depois = JSON_INSERT(depois, '$.data', NEW.`data`);
  END IF;
  IF NOT (BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao`) THEN
    SET antes = JSON_INSERT(antes, '$.descriminacao', OLD.`descriminacao`), depois = JSON_INSERT(depois, '$.descriminacao', NEW.`descriminacao`);
  END IF;
  IF NOT (OLD.`receita` <=> NEW.`receita`) THEN
    SET antes = JSON_INSERT(antes, '$.receita', OLD.`receita`), depois = JSON_INSERT(depois, '$.receita', NEW.`receita`);
  END IF;
  IF NOT (OLD.`despesa` <=> NEW.`despesa`) THEN
    SET antes = JSON_INSERT(antes, '$.despesa', OLD.`despesa`), depois = JSON_INSERT(depois, '$.despesa', NEW.`despesa`);
  END IF;
  IF NOT (OLD.`saldo` <=> NEW.`saldo`) THEN
    SET antes = JSON_INSERT(antes, '$.saldo', OLD.`saldo`), depois = JSON_INSERT(depois, '$.saldo', NEW.`saldo`);
  END IF;
  IF NOT (BINARY OLD.`culto` <=> BINARY NEW.`culto`) THEN
    SET antes = JSON_INSERT(antes, '$.culto', OLD.`culto`), depois = JSON_INSERT(depois, '$.culto', NEW.`culto`);
  END IF;
  IF NOT (OLD.`cod_conta` <=> NEW.`cod_conta`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_conta', OLD.`cod_conta`), depois = JSON_INSERT(depois, '$.cod_conta', NEW.`cod_conta`);
  END IF;
  IF NOT (OLD.`cod_forma` <=> NEW.`cod_forma`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_forma', OLD.`cod_forma`), depois = JSON_INSERT(depois, '$.cod_forma', NEW.`cod_forma`);
  END IF;
  IF NOT (OLD.`cod_fundo` <=> NEW.`cod_fundo`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_fundo', OLD.`cod_fundo`), depois = JSON_INSERT(depois, '$.cod_fundo', NEW.`cod_fundo`);
  END IF;
  IF NOT (OLD.`estorno_de` <=> NEW.`estorno_de`) THEN
    SET antes = JSON_INSERT(antes, '$.estorno_de', OLD.`estorno_de`), depois = JSON_INSERT(depois, '$.estorno_de', NEW.`estorno_de`);
  END IF;
  -- The mark alone is a close or a reopening: audited once, by its closing row.
  IF antes <> '{}' THEN
    IF NOT (BINARY OLD.`sit` <=> BINARY NEW.`sit`) THEN
      SET antes = JSON_INSERT(antes, '$.sit', OLD.`sit`), depois = JSON_INSERT(depois, '$.sit', NEW.`sit`);
    END IF;
    CALL `auditar`('ofertas', NEW.`cod_oferta`, 'UPDATE', antes, depois);
  END IF;
END;
END IF//
CREATE TRIGGER `despesa_antes_incluir` BEFORE INSERT ON `despesa` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  -- Unsaid: in cash, into the method's own account (else the cash box), for the general fund.
  SET NEW.`cod_forma` = COALESCE(NEW.`cod_forma`, 1), NEW.`cod_fundo` = COALESCE(NEW.`cod_fundo`, 1);
  SET NEW.`cod_conta` = COALESCE(NEW.`cod_conta`, (SELECT `cod_conta` FROM `forma_pagamento` WHERE `cod_forma` = NEW.`cod_forma`), 1);
  SET NEW.`cod_categoria` = (SELECT `cod_categoria` FROM `categoria` WHERE `nome` = NEW.`finalidade`);
  IF NEW.`data` IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento sem data: informe a data do lançamento.';
  END IF;
  IF NEW.`data` <= fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
  IF ABS(NEW.`receita` * 100 - ROUND(NEW.`receita` * 100)) > 0.001 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (receita) com mais de duas casas decimais: informe reais e centavos.';
  END IF;
  IF ABS(NEW.`despesa` * 100 - ROUND(NEW.`despesa` * 100)) > 0.001 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (despesa) com mais de duas casas decimais: informe reais e centavos.';
  END IF;
  IF ABS(NEW.`valorUn` * 100 - ROUND(NEW.`valorUn` * 100)) > 0.001 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (valorUn) com mais de duas casas decimais: informe reais e centavos.';
  END IF;
  CALL `confere_lancamento`('despesa', NEW.`cod_desp`, NEW.`data`, NEW.`receita`, NEW.`despesa`, NEW.`estorno_de`, NEW.`cod_conta`, NEW.`cod_fundo`);
  IF NOT BINARY NEW.`sit` <=> BINARY 'A' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento novo entra aberto (situação A): só o fechamento do mês marca F.';
  END IF;
END;
END IF//
CREATE TRIGGER `despesa_antes_alterar` BEFORE UPDATE ON `despesa` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  SET NEW.`cod_forma` = COALESCE(NEW.`cod_forma`, OLD.`cod_forma`), NEW.`cod_fundo` = COALESCE(NEW.`cod_fundo`, OLD.`cod_fundo`),
      NEW.`cod_conta` = COALESCE(NEW.`cod_conta`, OLD.`cod_conta`);
  IF NOT (BINARY OLD.`finalidade` <=> BINARY NEW.`finalidade`) THEN
    SET NEW.`cod_categoria` = (SELECT `cod_categoria` FROM `categoria` WHERE `nome` = NEW.`finalidade`);
  END IF;
  IF NEW.`data` IS NULL THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento sem data: informe a data do lançamento.';
  END IF;
  IF NOT (OLD.`cod_desp` <=> NEW.`cod_desp` AND OLD.`data` <=> NEW.`data` AND BINARY OLD.`empresa` <=> BINARY NEW.`empresa` AND OLD.`qtd` <=> NEW.`qtd` AND OLD.`valorUn` <=> NEW.`valorUn` AND OLD.`receita` <=> NEW.`receita` AND OLD.`despesa` <=> NEW.`despesa` AND OLD.`saldo` <=> NEW.`saldo` AND BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao` AND OLD.`nf` <=> NEW.`nf` AND BINARY OLD.`finalidade` <=> BINARY NEW.`finalidade` AND BINARY OLD.`departamento` <=> BINARY NEW.`departamento` AND OLD.`dataLancamento` <=> NEW.`dataLancamento` AND OLD.`parcelado` <=> NEW.`parcelado` AND BINARY OLD.`nfScan` <=> BINARY NEW.`nfScan` AND OLD.`cod_conta` <=> NEW.`cod_conta` AND OLD.`cod_forma` <=> NEW.`cod_forma` AND OLD.`cod_fundo` <=> NEW.`cod_fundo` AND OLD.`estorno_de` <=> NEW.`estorno_de` AND OLD.`cod_categoria` <=> NEW.`cod_categoria`) THEN
    IF OLD.`data` <= fechado OR NEW.`data` <= fechado THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
    END IF;
    IF NOT (OLD.`receita` <=> NEW.`receita`) AND ABS(NEW.`receita` * 100 - ROUND(NEW.`receita` * 100)) > 0.001 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (receita) com mais de duas casas decimais: informe reais e centavos.';
    END IF;
    IF NOT (OLD.`despesa` <=> NEW.`despesa`) AND ABS(NEW.`despesa` * 100 - ROUND(NEW.`despesa` * 100)) > 0.001 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (despesa) com mais de duas casas decimais: informe reais e centavos.';
    END IF;
    IF NOT (OLD.`valorUn` <=> NEW.`valorUn`) AND ABS(NEW.`valorUn` * 100 - ROUND(NEW.`valorUn` * 100)) > 0.001 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Valor (valorUn) com mais de duas casas decimais: informe reais e centavos.';
    END IF;
    CALL `confere_lancamento`('despesa', NEW.`cod_desp`, NEW.`data`, NEW.`receita`, NEW.`despesa`, NEW.`estorno_de`, NEW.`cod_conta`, NEW.`cod_fundo`);
    IF NOT BINARY NEW.`sit` <=> BINARY 'A' THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Situação em desacordo com os meses fechados: só o fechamento marca F e só a reabertura marca A.';
    END IF;
  ELSEIF NOT (BINARY OLD.`sit` <=> BINARY NEW.`sit`) THEN
    IF NOT ((BINARY NEW.`sit` = 'F' AND NEW.`data` <= fechado) OR (BINARY NEW.`sit` = 'A' AND (fechado IS NULL OR NEW.`data` > fechado))) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Situação em desacordo com os meses fechados: só o fechamento marca F e só a reabertura marca A.';
    END IF;
  END IF;
END;
END IF//
CREATE TRIGGER `despesa_antes_excluir` BEFORE DELETE ON `despesa` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE fechado DATE;
  CALL `livro_trava`(fechado);
  IF OLD.`data` <= fechado THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Mês fechado: reabra o mês para incluir, alterar ou excluir lançamentos dessa data.';
  END IF;
END;
END IF//
CREATE TRIGGER `despesa_auditar_incluir` AFTER INSERT ON `despesa` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('despesa', NEW.`cod_desp`, 'INSERT', NULL, JSON_OBJECT('cod_desp', NEW.`cod_desp`, 'data', NEW.`data`, 'empresa', NEW.`empresa`, 'qtd', NEW.`qtd`, 'valorUn', NEW.`valorUn`, 'receita', NEW.`receita`, 'despesa', NEW.`despesa`, 'saldo', NEW.`saldo`, 'descriminacao', NEW.`descriminacao`, 'nf', NEW.`nf`, 'finalidade', NEW.`finalidade`, 'departamento', NEW.`departamento`, 'dataLancamento', NEW.`dataLancamento`, 'parcelado', NEW.`parcelado`, 'nfScan', IF(NEW.`nfScan` IS NULL, NULL, CONCAT('(imagem de ', LENGTH(NEW.`nfScan`), ' bytes)')), 'sit', NEW.`sit`, 'cod_conta', NEW.`cod_conta`, 'cod_forma', NEW.`cod_forma`, 'cod_fundo', NEW.`cod_fundo`, 'estorno_de', NEW.`estorno_de`, 'cod_categoria', NEW.`cod_categoria`));
END IF//
CREATE TRIGGER `despesa_auditar_excluir` AFTER DELETE ON `despesa` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('despesa', OLD.`cod_desp`, 'DELETE', JSON_OBJECT('cod_desp', OLD.`cod_desp`, 'data', OLD.`data`, 'empresa', OLD.`empresa`, 'qtd', OLD.`qtd`, 'valorUn', OLD.`valorUn`, 'receita', OLD.`receita`, 'despesa', OLD.`despesa`, 'saldo', OLD.`saldo`, 'descriminacao', OLD.`descriminacao`, 'nf', OLD.`nf`, 'finalidade', OLD.`finalidade`, 'departamento', OLD.`departamento`, 'dataLancamento', OLD.`dataLancamento`, 'parcelado', OLD.`parcelado`, 'nfScan', IF(OLD.`nfScan` IS NULL, NULL, CONCAT('(imagem de ', LENGTH(OLD.`nfScan`), ' bytes)')), 'sit', OLD.`sit`, 'cod_conta', OLD.`cod_conta`, 'cod_forma', OLD.`cod_forma`, 'cod_fundo', OLD.`cod_fundo`, 'estorno_de', OLD.`estorno_de`, 'cod_categoria', OLD.`cod_categoria`), NULL);
END IF//
CREATE TRIGGER `despesa_auditar_alterar` AFTER UPDATE ON `despesa` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
BEGIN
  DECLARE antes, depois LONGTEXT DEFAULT '{}';
  IF NOT (OLD.`cod_desp` <=> NEW.`cod_desp`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_desp', OLD.`cod_desp`), depois = JSON_INSERT(depois, '$.cod_desp', NEW.`cod_desp`);
  END IF;
  IF NOT (OLD.`data` <=> NEW.`data`) THEN
    SET antes = JSON_INSERT(antes, '$.data', OLD.`data`), depois = JSON_INSERT(depois, '$.data', NEW.`data`);
  END IF;
  IF NOT (BINARY OLD.`empresa` <=> BINARY NEW.`empresa`) THEN
    SET antes = JSON_INSERT(antes, '$.empresa', OLD.`empresa`), depois = JSON_INSERT(depois, '$.empresa', NEW.`empresa`);
  END IF;
  IF NOT (OLD.`qtd` <=> NEW.`qtd`) THEN
    SET antes = JSON_INSERT(antes, '$.qtd', OLD.`qtd`), depois = JSON_INSERT(depois, '$.qtd', NEW.`qtd`);
  END IF;
  IF NOT (OLD.`valorUn` <=> NEW.`valorUn`) THEN
    SET antes = JSON_INSERT(antes, '$.valorUn', OLD.`valorUn`), depois = JSON_INSERT(depois, '$.valorUn', NEW.`valorUn`);
  END IF;
  IF NOT (OLD.`receita` <=> NEW.`receita`) THEN
    SET antes = JSON_INSERT(antes, '$.receita', OLD.`receita`), depois = JSON_INSERT(depois, '$.receita', NEW.`receita`);
  END IF;
  IF NOT (OLD.`despesa` <=> NEW.`despesa`) THEN
    SET antes = JSON_INSERT(antes, '$.despesa', OLD.`despesa`), depois = JSON_INSERT(depois, '$.despesa', NEW.`despesa`);
  END IF;
  IF NOT (OLD.`saldo` <=> NEW.`saldo`) THEN
    SET antes = JSON_INSERT(antes, '$.saldo', OLD.`saldo`), depois = JSON_INSERT(depois, '$.saldo', NEW.`saldo`);
  END IF;
  IF NOT (BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao`) THEN
    SET antes = JSON_INSERT(antes, '$.descriminacao', OLD.`descriminacao`), depois = JSON_INSERT(depois, '$.descriminacao', NEW.`descriminacao`);
  END IF;
  IF NOT (OLD.`nf` <=> NEW.`nf`) THEN
    SET antes = JSON_INSERT(antes, '$.nf', OLD.`nf`), depois = JSON_INSERT(depois, '$.nf', NEW.`nf`);
  END IF;
  IF NOT (BINARY OLD.`finalidade` <=> BINARY NEW.`finalidade`) THEN
    SET antes = JSON_INSERT(antes, '$.finalidade', OLD.`finalidade`), depois = JSON_INSERT(depois, '$.finalidade', NEW.`finalidade`);
  END IF;
  IF NOT (BINARY OLD.`departamento` <=> BINARY NEW.`departamento`) THEN
    SET antes = JSON_INSERT(antes, '$.departamento', OLD.`departamento`), depois = JSON_INSERT(depois, '$.departamento', NEW.`departamento`);
  END IF;
  IF NOT (OLD.`dataLancamento` <=> NEW.`dataLancamento`) THEN
    SET antes = JSON_INSERT(antes, '$.dataLancamento', OLD.`dataLancamento`), depois = JSON_INSERT(depois, '$.dataLancamento', NEW.`dataLancamento`);
  END IF;
  IF NOT (OLD.`parcelado` <=> NEW.`parcelado`) THEN
    SET antes = JSON_INSERT(antes, '$.parcelado', OLD.`parcelado`), depois = JSON_INSERT(depois, '$.parcelado', NEW.`parcelado`);
  END IF;
  IF NOT (BINARY OLD.`nfScan` <=> BINARY NEW.`nfScan`) THEN
    SET antes = JSON_INSERT(antes, '$.nfScan', IF(OLD.`nfScan` IS NULL, NULL, CONCAT('(imagem de ', LENGTH(OLD.`nfScan`), ' bytes)'))), depois = JSON_INSERT(depois, '$.nfScan', IF(NEW.`nfScan` IS NULL, NULL, CONCAT('(imagem de ', LENGTH(NEW.`nfScan`), ' bytes)')));
  END IF;
  IF NOT (OLD.`cod_conta` <=> NEW.`cod_conta`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_conta', OLD.`cod_conta`), depois = JSON_INSERT(depois, '$.cod_conta', NEW.`cod_conta`);
  END IF;
  IF NOT (OLD.`cod_forma` <=> NEW.`cod_forma`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_forma', OLD.`cod_forma`), depois = JSON_INSERT(depois, '$.cod_forma', NEW.`cod_forma`);
  END IF;
  IF NOT (OLD.`cod_fundo` <=> NEW.`cod_fundo`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_fundo', OLD.`cod_fundo`), depois = JSON_INSERT(depois, '$.cod_fundo', NEW.`cod_fundo`);
  END IF;
  IF NOT (OLD.`estorno_de` <=> NEW.`estorno_de`) THEN
    SET antes = JSON_INSERT(antes, '$.estorno_de', OLD.`estorno_de`), depois = JSON_INSERT(depois, '$.estorno_de', NEW.`estorno_de`);
  END IF;
  IF NOT (OLD.`cod_categoria` <=> NEW.`cod_categoria`) THEN
    SET antes = JSON_INSERT(antes, '$.cod_categoria', OLD.`cod_categoria`), depois = JSON_INSERT(depois, '$.cod_categoria', NEW.`cod_categoria`);
  END IF;
  -- The mark alone is a close or a reopening: audited once, by its closing row.
  IF antes <> '{}' THEN
    IF NOT (BINARY OLD.`sit` <=> BINARY NEW.`sit`) THEN
      SET antes = JSON_INSERT(antes, '$.sit', OLD.`sit`), depois = JSON_INSERT(depois, '$.sit', NEW.`sit`);
    END IF;
    CALL `auditar`('despesa', NEW.`cod_desp`, 'UPDATE', antes, depois);
  END IF;
END;
END IF//
-- A count sheet: changed or removed only while counted; once entered, only
-- its reversal (L to E) is written. Its lines follow their sheet. An entry a
-- count became is changed or removed only by a reversal.
CREATE TRIGGER `contagem_antes_incluir` BEFORE INSERT ON `contagem` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF NOT BINARY NEW.`situacao` <=> BINARY 'C' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Folha de contagem nova entra contada (situação C): o lançamento a marca L.';
  END IF;
END IF//
CREATE TRIGGER `contagem_antes_alterar` BEFORE UPDATE ON `contagem` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF BINARY OLD.`situacao` <> BINARY 'C' AND NOT (BINARY OLD.`situacao` = BINARY 'L' AND BINARY NEW.`situacao` = BINARY 'E'
      AND OLD.`data` <=> NEW.`data` AND BINARY OLD.`culto` <=> BINARY NEW.`culto` AND BINARY OLD.`conferente1` <=> BINARY NEW.`conferente1`
      AND BINARY OLD.`conferente2` <=> BINARY NEW.`conferente2` AND OLD.`cod_fundo` <=> NEW.`cod_fundo` AND OLD.`cod_conta` <=> NEW.`cod_conta`
      AND OLD.`cod_conta_banco` <=> NEW.`cod_conta_banco` AND OLD.`total` <=> NEW.`total` AND OLD.`lote` <=> NEW.`lote`) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Folha de contagem já lançada: só se corrige por estorno.';
  END IF;
  IF NOT (BINARY NEW.`situacao` IN ('C', 'L', 'E')) OR (BINARY OLD.`situacao` = BINARY 'C' AND BINARY NEW.`situacao` = BINARY 'E') THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Situação da folha de contagem inválida: C (contada), L (lançada) ou E (estornada), nessa ordem.';
  END IF;
END IF//
CREATE TRIGGER `contagem_antes_excluir` BEFORE DELETE ON `contagem` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF BINARY OLD.`situacao` <> BINARY 'C' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Folha de contagem já lançada: só se corrige por estorno.';
  END IF;
END IF//
CREATE TRIGGER `contagem_auditar_incluir` AFTER INSERT ON `contagem` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('contagem', NEW.`cod_contagem`, 'INSERT', NULL, JSON_OBJECT('cod_contagem', NEW.`cod_contagem`, 'data', NEW.`data`, 'culto', NEW.`culto`, 'conferente1', NEW.`conferente1`, 'conferente2', NEW.`conferente2`, 'cod_fundo', NEW.`cod_fundo`, 'cod_conta', NEW.`cod_conta`, 'cod_conta_banco', NEW.`cod_conta_banco`, 'total', NEW.`total`, 'situacao', NEW.`situacao`));
END IF//
CREATE TRIGGER `contagem_auditar_alterar` AFTER UPDATE ON `contagem` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('contagem', NEW.`cod_contagem`, 'UPDATE', JSON_OBJECT('data', OLD.`data`, 'culto', OLD.`culto`, 'conferente1', OLD.`conferente1`, 'conferente2', OLD.`conferente2`, 'total', OLD.`total`, 'situacao', OLD.`situacao`), JSON_OBJECT('data', NEW.`data`, 'culto', NEW.`culto`, 'conferente1', NEW.`conferente1`, 'conferente2', NEW.`conferente2`, 'total', NEW.`total`, 'situacao', NEW.`situacao`));
END IF//
CREATE TRIGGER `contagem_auditar_excluir` AFTER DELETE ON `contagem` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  CALL `auditar`('contagem', OLD.`cod_contagem`, 'DELETE', JSON_OBJECT('cod_contagem', OLD.`cod_contagem`, 'data', OLD.`data`, 'total', OLD.`total`, 'situacao', OLD.`situacao`), NULL);
END IF//
CREATE TRIGGER `contagem_item_antes_incluir` BEFORE INSERT ON `contagem_item` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF NOT (SELECT BINARY `situacao` FROM `contagem` WHERE `cod_contagem` = NEW.`cod_contagem`) <=> BINARY 'C' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Folha de contagem já lançada: só se corrige por estorno.';
  END IF;
END IF//
CREATE TRIGGER `contagem_item_antes_alterar` BEFORE UPDATE ON `contagem_item` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF NOT (SELECT BINARY `situacao` FROM `contagem` WHERE `cod_contagem` = OLD.`cod_contagem`) <=> BINARY 'C'
     OR NOT (SELECT BINARY `situacao` FROM `contagem` WHERE `cod_contagem` = NEW.`cod_contagem`) <=> BINARY 'C' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Folha de contagem já lançada: só se corrige por estorno.';
  END IF;
END IF//
CREATE TRIGGER `contagem_item_antes_excluir` BEFORE DELETE ON `contagem_item` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF NOT (SELECT BINARY `situacao` FROM `contagem` WHERE `cod_contagem` = OLD.`cod_contagem`) <=> BINARY 'C' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Folha de contagem já lançada: só se corrige por estorno.';
  END IF;
END IF//
CREATE TRIGGER `dizimo_contagem_alterar` BEFORE UPDATE ON `dizimo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF NOT (OLD.`cod_diz` <=> NEW.`cod_diz` AND OLD.`data` <=> NEW.`data` AND BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao` AND OLD.`receita` <=> NEW.`receita` AND OLD.`despesa` <=> NEW.`despesa` AND OLD.`cod_mem` <=> NEW.`cod_mem` AND OLD.`cod_conta` <=> NEW.`cod_conta` AND OLD.`cod_forma` <=> NEW.`cod_forma` AND OLD.`cod_fundo` <=> NEW.`cod_fundo` AND OLD.`estorno_de` <=> NEW.`estorno_de`)
     AND EXISTS (SELECT 1 FROM `contagem_lancamento` WHERE `tabela` = 'dizimo' AND `chave` = OLD.`cod_diz`) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento de uma folha de contagem: corrija-o estornando a folha.';
  END IF;
END IF//
CREATE TRIGGER `dizimo_contagem_excluir` BEFORE DELETE ON `dizimo` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF EXISTS (SELECT 1 FROM `contagem_lancamento` WHERE `tabela` = 'dizimo' AND `chave` = OLD.`cod_diz`) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento de uma folha de contagem: corrija-o estornando a folha.';
  END IF;
END IF//
CREATE TRIGGER `ofertas_contagem_alterar` BEFORE UPDATE ON `ofertas` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF NOT (OLD.`cod_oferta` <=> NEW.`cod_oferta` AND OLD.`data` <=> NEW.`data` AND BINARY OLD.`descriminacao` <=> BINARY NEW.`descriminacao` AND OLD.`receita` <=> NEW.`receita` AND OLD.`despesa` <=> NEW.`despesa` AND BINARY OLD.`culto` <=> BINARY NEW.`culto` AND OLD.`cod_conta` <=> NEW.`cod_conta` AND OLD.`cod_forma` <=> NEW.`cod_forma` AND OLD.`cod_fundo` <=> NEW.`cod_fundo` AND OLD.`estorno_de` <=> NEW.`estorno_de`)
     AND EXISTS (SELECT 1 FROM `contagem_lancamento` WHERE `tabela` = 'ofertas' AND `chave` = OLD.`cod_oferta`) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento de uma folha de contagem: corrija-o estornando a folha.';
  END IF;
END IF//
CREATE TRIGGER `ofertas_contagem_excluir` BEFORE DELETE ON `ofertas` FOR EACH ROW
IF @ovelio_restauro IS NULL OR NOT `em_restauro`() THEN
  IF EXISTS (SELECT 1 FROM `contagem_lancamento` WHERE `tabela` = 'ofertas' AND `chave` = OLD.`cod_oferta`) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Lançamento de uma folha de contagem: corrija-o estornando a folha.';
  END IF;
END IF//
DELIMITER ;
