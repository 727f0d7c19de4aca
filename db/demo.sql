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
  `instaIgreja` = '@igrejaesperanca',
  `pix_chave` = 'tesouraria@igrejaesperanca.org.br',
  `pix_titular` = 'IGREJA BATISTA ESPERANCA',
  `pix_cidade` = 'SAO PAULO'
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
-- What the members allowed: their photo on cards and printed lists, contact by message.
UPDATE `membros` SET `consente_foto` = 1, `consente_contato` = 1 WHERE `cod_mem` > 1 AND `situacao` = 'Ativo';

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
