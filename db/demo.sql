-- A few records for the demo church, applied once after it is created.

UPDATE `config` SET
  `nomeIgreja` = 'Igreja Batista Esperança',
  `siteIgreja` = 'www.igrejaesperanca.org.br',
  `pastor` = 'PR. JOÃO BATISTA DA SILVA',
  `tesoureiro1` = 'MARIA APARECIDA SOUZA',
  `tesoureiro2` = 'PEDRO HENRIQUE LIMA',
  `enderecoIgreja` = 'Rua das Oliveiras, 120 - Centro',
  `telIgreja` = '(11)3456-7890',
  `faceIgreja` = 'facebook.com/igrejaesperanca',
  `instaIgreja` = '@igrejaesperanca'
WHERE `codConfig` = 1;

INSERT INTO `membros` (`nomec`, `end`, `bairro`, `cidade`, `cep`, `cpf`, `tel_cel`, `sexo`, `dt_nasc`,
  `est_civil`, `grau_escolar`, `profissao`, `email`, `sague`, `uf_end`, `dt_chegada`, `situacao`) VALUES
('ANA CAROLINA D''ÁVILA', 'RUA DAS FLORES', 'CENTRO', 'SÃO PAULO', '01010-000', '123.456.789-09',
  '(11)98765-4321', 'F', '1985-03-14', 'CASADO(A)', 'SUPERIOR COMPLETO', 'PROFESSORA',
  'ana.davila@example.com', 'O+', 'SP', '2010-05-02', 'Ativo'),
('JOSÉ CARLOS PEREIRA', 'AV. BRASIL', 'JARDIM AMÉRICA', 'SÃO PAULO', '01430-001', '987.654.321-00',
  '(11)91234-5678', 'M', '1979-11-30', 'CASADO(A)', 'ENSINO MÉDIO', 'ELETRICISTA',
  'jose.pereira@example.com', 'A+', 'SP', '2008-02-17', 'Ativo'),
('MARIA APARECIDA SOUZA', 'RUA SÃO BENTO', 'SÉ', 'SÃO PAULO', '01011-100', '111.222.333-96',
  '(11)99876-5432', 'F', '1962-07-08', 'VIÚVO(A)', 'ENSINO FUNDAMENTAL', 'APOSENTADA',
  'maria.souza@example.com', 'B-', 'SP', '1995-09-10', 'Ativo'),
('PEDRO HENRIQUE LIMA', 'RUA AUGUSTA', 'CONSOLAÇÃO', 'SÃO PAULO', '01305-000', '444.555.666-00',
  '(11)97777-1111', 'M', '1992-01-25', 'SOLTEIRO(A)', 'PÓS-GRAD. LATU SENSU', 'CONTADOR',
  'pedro.lima@example.com', 'AB+', 'SP', '2015-12-06', 'Ativo'),
('LUCAS GABRIEL ROCHA', 'RUA VERGUEIRO', 'LIBERDADE', 'SÃO PAULO', '01504-000', NULL,
  '(11)96666-2222', 'M', '2001-06-19', 'SOLTEIRO(A)', 'ENSINO MÉDIO', 'ESTUDANTE',
  NULL, NULL, 'SP', '2023-03-12', 'Visitante');

INSERT INTO `dependentes` (`nomec`, `dt_nas`, `tel1`, `cod_mem`)
SELECT 'BEATRIZ D''ÁVILA PEREIRA', '2012-08-21', '(11)98765-4321', `cod_mem` FROM `membros`
WHERE `nomec` = 'ANA CAROLINA D''ÁVILA';

INSERT INTO `filiacao` (`nome_pai`, `nome_mae`, `dt_nasc_pai`, `dt_nasc_mae`, `tel_pai`, `tel_mae`, `cod_mem`)
SELECT 'ANTÔNIO D''ÁVILA', 'HELENA D''ÁVILA', '1955-04-02', '1958-10-15', '(11)95555-3333', '(11)95555-4444',
  `cod_mem` FROM `membros` WHERE `nomec` = 'ANA CAROLINA D''ÁVILA';

INSERT INTO `historico` (`local`, `situacao`, `data`, `observacao`, `cidade`, `uf`, `cod_mem`)
SELECT 'IGREJA BATISTA ESPERANÇA', 'BATISMO', '2010-06-13', 'BATIZADA PELO PR. JOÃO', 'SÃO PAULO', 'SP',
  `cod_mem` FROM `membros` WHERE `nomec` = 'ANA CAROLINA D''ÁVILA';

INSERT INTO `conjuge` (`membro1`, `membro2`, `dt_casorio`, `bodas`) VALUES
('JOSÉ CARLOS PEREIRA', 'ANA CAROLINA D''ÁVILA', '2011-09-17', NULL);

INSERT INTO `empresas` (`nome_empresa`, `tel1`, `endereco`, `bairro`, `cidade`, `uf`, `cnpj`) VALUES
('COMPANHIA DE SANEAMENTO', '(11)3333-0000', 'RUA DA ÁGUA, 10', 'CENTRO', 'SÃO PAULO', 'SP', '43.776.517/0001-80'),
('ELÉTRICA PAULISTA LTDA', '(11)3222-1111', 'AV. DA LUZ, 200', 'BRÁS', 'SÃO PAULO', 'SP', '11.222.333/0001-44');

-- More members, so that the books have some sixty givers.
INSERT INTO `membros` (`nomec`, `sexo`, `cidade`, `uf_end`, `situacao`, `est_civil`, `dt_chegada`)
SELECT CONCAT(n.nome, ' ', s.sobrenome), n.sexo, 'SÃO PAULO', 'SP', 'Ativo', 'CASADO(A)',
  DATE_SUB(CURDATE(), INTERVAL (LENGTH(n.nome) * 13 + LENGTH(s.sobrenome) * 7) MONTH)
FROM (SELECT 'ANTÔNIO' AS nome, 'M' AS sexo UNION ALL SELECT 'BEATRIZ', 'F' UNION ALL SELECT 'CARLOS', 'M'
      UNION ALL SELECT 'DÉBORA', 'F' UNION ALL SELECT 'EDUARDO', 'M' UNION ALL SELECT 'FERNANDA', 'F'
      UNION ALL SELECT 'GABRIEL', 'M' UNION ALL SELECT 'HELENA', 'F' UNION ALL SELECT 'ISAQUE', 'M'
      UNION ALL SELECT 'JÚLIA', 'F' UNION ALL SELECT 'MARCOS', 'M') AS n
CROSS JOIN (SELECT 'ALMEIDA' AS sobrenome UNION ALL SELECT 'BARBOSA' UNION ALL SELECT 'CARVALHO'
            UNION ALL SELECT 'DIAS' UNION ALL SELECT 'FERREIRA') AS s
ORDER BY s.sobrenome, n.nome;

-- Fourteen months of books, up to today: tithes every Sunday, offerings on
-- Sundays and Wednesdays, the month's bills. The months before the last
-- three are closed as the closing screen closes them.
SET @inicio = DATE_FORMAT(CURDATE() - INTERVAL 13 MONTH, '%Y-%m-01');
SET @primeiroAberto = DATE_FORMAT(CURDATE() - INTERVAL 2 MONTH, '%Y-%m-01');

INSERT INTO `dizimo` (`data`, `descriminacao`, `receita`, `cod_mem`, `sit`)
SELECT d.dia, CONCAT('DÍZIMO DE MEMBRO COD [', m.`cod_mem`, ']'),
  20 + MOD(m.`cod_mem` * 53, 17) * 5 + MOD(MONTH(d.dia) * m.`cod_mem`, 3) * 5, m.`cod_mem`, 'A'
FROM (SELECT @inicio + INTERVAL seq DAY AS dia FROM seq_0_to_430) AS d
JOIN `membros` AS m ON m.`cod_mem` > 1
WHERE d.dia <= CURDATE() AND DAYOFWEEK(d.dia) = 1 AND MOD(m.`cod_mem` + WEEK(d.dia), 4) <> 0
ORDER BY d.dia, m.`cod_mem`;

INSERT INTO `ofertas` (`data`, `descriminacao`, `receita`, `culto`, `sit`)
SELECT d.dia,
  IF(DAYOFWEEK(d.dia) = 1, 'OFERTA DO CULTO DE DOMINGO', 'OFERTA DO CULTO DE QUARTA'),
  IF(DAYOFWEEK(d.dia) = 1, 420, 150) + MOD(DAYOFYEAR(d.dia) * 7, 11) * 35,
  IF(DAYOFWEEK(d.dia) = 1, 'DOMINGO À NOITE', 'QUARTA-FEIRA'), 'A'
FROM (SELECT @inicio + INTERVAL seq DAY AS dia FROM seq_0_to_430) AS d
WHERE d.dia <= CURDATE() AND DAYOFWEEK(d.dia) IN (1, 4)
ORDER BY d.dia;

INSERT INTO `despesa` (`data`, `empresa`, `qtd`, `valorUn`, `despesa`, `descriminacao`, `finalidade`,
  `departamento`, `dataLancamento`, `sit`)
SELECT c.dia, b.empresa, 1, b.valor + MOD(MONTH(c.dia) * 37, 9) * 10, b.valor + MOD(MONTH(c.dia) * 37, 9) * 10,
  b.descricao, b.finalidade, 'ADMINISTRAÇÃO', c.dia, 'A'
FROM (SELECT @inicio + INTERVAL seq MONTH AS mes FROM seq_0_to_13) AS m
JOIN (SELECT 5 AS dia, 'ELÉTRICA PAULISTA LTDA' AS empresa, 380 AS valor, 'CONTA DE ENERGIA' AS descricao,
             'CONSUMO' AS finalidade
      UNION ALL SELECT 8, 'COMPANHIA DE SANEAMENTO', 140, 'CONTA DE ÁGUA', 'CONSUMO'
      UNION ALL SELECT 10, 'IMOBILIÁRIA CENTRAL', 2200, 'ALUGUEL DO TEMPLO', 'ALUGUEL'
      UNION ALL SELECT 15, 'MERCADO BOM PREÇO', 260, 'MATERIAL DE LIMPEZA', 'MANUTENÇÃO'
      UNION ALL SELECT 20, 'AÇÃO SOCIAL', 600, 'CESTAS BÁSICAS', 'AJUDA SOCIAL'
      UNION ALL SELECT 12, 'REDE CONECTA', 180, 'INTERNET E TELEFONE', 'CONSUMO'
      UNION ALL SELECT 25, 'PASTOR TITULAR', 3500, 'PREBENDA PASTORAL', 'SUSTENTO PASTORAL'
      UNION ALL SELECT 28, 'ZELADORIA', 1800, 'SALÁRIO DO ZELADOR', 'PESSOAL') AS b
JOIN (SELECT @inicio + INTERVAL seq DAY AS dia FROM seq_0_to_430) AS c
  ON c.dia = m.mes + INTERVAL (b.dia - 1) DAY
WHERE c.dia <= CURDATE()
ORDER BY c.dia;

-- Closing: every entry of a closed month gets "F", and each closed month one
-- row with its receipts (carried balance included), expenses, balance and 5 %.
UPDATE `dizimo` SET `sit` = 'F' WHERE `data` < @primeiroAberto;
UPDATE `ofertas` SET `sit` = 'F' WHERE `data` < @primeiroAberto;
UPDATE `despesa` SET `sit` = 'F' WHERE `data` < @primeiroAberto;

INSERT INTO `balancetesmensais` (`mes`, `ano`, `receita`, `despesa`, `saldo`, `dtRef`, `MEAN`, `MEAR`)
SELECT MONTH(t.mes), YEAR(t.mes), t.acumulado + t.desp, t.desp, t.acumulado, t.mes, t.rec * 0.05, t.rec * 0.05
FROM (SELECT s.mes, s.rec, s.desp, SUM(s.rec - s.desp) OVER (ORDER BY s.mes) AS acumulado
      FROM (SELECT e.mes, SUM(e.rec) AS rec, SUM(e.desp) AS desp
            FROM (SELECT DATE_FORMAT(`data`, '%Y-%m-01') AS mes, IF(`receita` > 0, `receita`, 0) AS rec,
                         IF(`despesa` > 0, `despesa`, 0) AS desp FROM `dizimo`
                  UNION ALL
                  SELECT DATE_FORMAT(`data`, '%Y-%m-01'), IF(`receita` > 0, `receita`, 0),
                         IF(`despesa` > 0, `despesa`, 0) FROM `ofertas`
                  UNION ALL
                  SELECT DATE_FORMAT(`data`, '%Y-%m-01'), IF(`receita` > 0, `receita`, 0),
                         IF(`despesa` > 0, `despesa`, 0) FROM `despesa`) AS e
            WHERE e.mes < @primeiroAberto
            GROUP BY e.mes) AS s) AS t
ORDER BY t.mes;
