-- The demo church's books (and the givers behind them), applied once after
-- demo.sql, or to a demo church kept from a version without them.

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
